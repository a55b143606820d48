#pragma once

namespace ViewModel {

// What a list item needs of a running download. Deleting it stops the download for good (a
// running transfer is cancelled and waited for); nothing is reported after that.
class DownloadEngineDownloader
{
public:
    virtual ~DownloadEngineDownloader() = default;
    virtual bool pause() = 0;
    virtual bool resume() = 0;
    virtual bool cancel() = 0;
};

} // namespace ViewModel
