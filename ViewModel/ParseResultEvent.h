#pragma once

#include "downloader/url_parser.hpp"
#include "downloader/url_parser_result.hpp"

#include <QEvent>
#include <QMetaType>

namespace ViewModel {

// The outcome of a parse, posted from the parse thread. Shares ownership of the result.
class ParseResultEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = static_cast<QEvent::Type>(QEvent::User + 4);

    ParseResultEvent(larkspire::downloader::url_parser_result_ptr result,
                     larkspire::downloader::url_parser::ErrorCode error);
    ~ParseResultEvent() override;

    larkspire::downloader::url_parser_result_ptr result() const { return result_; }
    larkspire::downloader::url_parser::ErrorCode error() const { return error_; }

private:
    larkspire::downloader::url_parser_result_ptr result_;
    larkspire::downloader::url_parser::ErrorCode error_;
};

} // namespace ViewModel

// The parse result also travels in the item's `parsed` signal.
Q_DECLARE_METATYPE(larkspire::downloader::url_parser_result_ptr)
