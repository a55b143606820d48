#pragma once

#include <QString>

#include <cstdint>

// Sends one hit: a GET of the address whose reply is never read. Runs on a pool thread; every
// failure (no network, refused, time-out, error status) just ends it, and nothing it raises
// leaves it.
void sendAnalyticsRequest(const QString& address, std::uint32_t openTimeoutMs,
                          std::uint32_t readTimeoutMs);
