#pragma once

#include "ComponentModel/ReceiverGuard.h"
#include "downloader/url_parser.hpp"

namespace ViewModel {

// Fills the parse callback: posts the result (shared) and its code to the receiver, if it still
// exists.
class ParseResultFunctor
{
public:
    explicit ParseResultFunctor(ComponentModel::ReceiverGuardPtr guard);

    void operator()(larkspire::downloader::url_parser_result_ptr result,
                    larkspire::downloader::url_parser::ErrorCode error) const;

private:
    ComponentModel::ReceiverGuardPtr guard_;
};

} // namespace ViewModel
