// MP3 through libsndfile's LAME encoder, after an ID3v2.4 tag of the carried
// tags. libsndfile writes its stream through a view of the file that starts
// where the tag ends, so the LAME Info tag it writes over the first frame
// when it closes (the encoder's delay and padding, with which decoders trim
// the stream back to the samples encoded) lands right after ours. Its own
// tags would be ID3v1, or ID3v2.3 in Latin-1: it is given none.

#include "ContainerWriter.h"
#include "DeliveryEncoding.h"
#include "SndfileError.h"

#include <sndfile.h>

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace quillmar::render
{
namespace
{
// The file from `base` on, as libsndfile sees it; the first failure is kept.
struct View
{
    int descriptor;
    int64_t base;
    int64_t position = 0, length = 0;
    std::string failure;
};

View& viewOf (void* user) { return *static_cast<View*> (user); }

sf_count_t viewLength (void* user) { return viewOf (user).length; }

sf_count_t viewSeek (sf_count_t offset, int whence, void* user)
{
    auto& view = viewOf (user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? view.position : view.length;
    view.position = std::max<sf_count_t> (0, base + offset);
    return view.position;
}

sf_count_t viewRead (void* data, sf_count_t count, void* user)
{
    auto& view = viewOf (user);
    const ssize_t got = ::pread (view.descriptor, data, static_cast<size_t> (count), static_cast<off_t> (view.base + view.position));
    view.position += std::max<ssize_t> (got, 0);
    return std::max<ssize_t> (got, 0);
}

sf_count_t viewWrite (const void* data, sf_count_t count, void* user)
{
    auto& view = viewOf (user);
    sf_count_t done = 0;
    while (done < count)
    {
        const ssize_t n = ::pwrite (view.descriptor, static_cast<const char*> (data) + done, static_cast<size_t> (count - done),
                                    static_cast<off_t> (view.base + view.position + done));
        if (n <= 0)
        {
            if (view.failure.empty())
                view.failure = std::string ("write failed: ") + std::strerror (errno);
            break;
        }
        done += n;
    }
    view.position += done;
    view.length = std::max (view.length, view.position);
    return done;
}

sf_count_t viewTell (void* user) { return viewOf (user).position; }

SF_VIRTUAL_IO kViewIo { viewLength, viewSeek, viewRead, viewWrite, viewTell };

class Mp3Writer : public ContainerWriter
{
public:
    Mp3Writer (int descriptor, int64_t tagBytes) : view { descriptor, tagBytes, 0, 0, {} } {}
    ~Mp3Writer() override
    {
        if (file != nullptr)
            sf_close (file);
    }

    bool open (const OutputFormat& format, std::string& error)
    {
        SF_INFO info {};
        info.format = format.layout.format;
        info.channels = format.layout.channels;
        info.samplerate = format.layout.sampleRate;
        {
            // LAME fills a table of its own the first time an encoder
            // starts, unguarded: jobs side by side start theirs one at a time.
            static std::mutex starting;
            const std::lock_guard<std::mutex> lock (starting);
            file = sf_open_virtual (&kViewIo, SFM_WRITE, &info, &view);
        }
        if (file == nullptr)
        {
            error = "cannot be written: " + plainReason (sf_strerror (nullptr));
            return false;
        }
        // The level first: setting the mode reads it again as the mode's
        // bitrate or quality (and fails while no level is set).
        int mode = mp3BitrateMode (format.encoding);
        double level = mp3CompressionLevel (format.encoding, format.layout.sampleRate);
        if (sf_command (file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) != SF_TRUE
            || sf_command (file, SFC_SET_BITRATE_MODE, &mode, sizeof mode) != SF_TRUE)
        {
            error = "cannot be written: the MP3 encoder refused its settings";
            return false;
        }
        return true;
    }

    bool write (const EncodedSamples& samples, std::string& error) override
    {
        if (sf_writef_float (file, samples.floats, samples.frames) == samples.frames && view.failure.empty())
            return true;
        error = ! view.failure.empty() ? view.failure : "write failed: " + plainReason (sf_strerror (file));
        return false;
    }

    bool finish (const metadata::Carried&, std::string& error) override
    {
        const int code = sf_close (file);
        file = nullptr;
        if (code == 0 && view.failure.empty())
            return true;
        error = ! view.failure.empty() ? view.failure : "write failed: " + plainReason (sf_error_number (code));
        return false;
    }

    std::string name() const override { return "MPEG"; }

private:
    View view;
    SNDFILE* file = nullptr;
};
} // namespace

std::unique_ptr<ContainerWriter> openMp3Writer (const OutputTarget& target, const OutputFormat& format, const metadata::Carried& carried,
                                                std::string& error)
{
    const auto& tag = carried.id3Tag;
    if (! tag.empty() && ::pwrite (target.descriptor, tag.data(), tag.size(), 0) != static_cast<ssize_t> (tag.size()))
    {
        error = std::string ("write failed: ") + std::strerror (errno);
        return nullptr;
    }
    auto writer = std::make_unique<Mp3Writer> (target.descriptor, static_cast<int64_t> (tag.size()));
    if (! writer->open (format, error))
        return nullptr;
    return writer;
}
} // namespace quillmar::render
