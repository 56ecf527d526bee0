/*
 * Undoes the codings named in a Content-Encoding value piece by piece, as the body arrives. The
 * constructor turns the list into a chain of stages, and feed pushes each piece through it: a
 * stage decodes into a buffer on its stack and calls the next stage with what it got, until the
 * last calls the sink. Nothing is queued between stages, so a refusal by the sink returns through
 * the same calls and ends the decoding. finish comes after the last feed and tells a complete body
 * from one cut short.
 */
#include "gateway/content_stream.hpp"

#include <brotli/decode.h>
#include <zlib.h>

#include <optional>

#include "core/text.hpp"

namespace harbex_desktop::proxy {

// One coding undone. `out` gets what it decoded; false once the input is corrupt.
class ContentStream::Stage {
  public:
    virtual ~Stage() = default;
    virtual bool feed(std::string_view in, const Sink& out) = 0;
    virtual bool finish() = 0;
};

namespace {

// Each stage keeps a buffer of this size on the stack while the stages after it run, so two
// codings take 128 KiB at once.
constexpr std::size_t kOutBytes = 64 * 1024;

// zlib with `window_bits` (31 gzip, 15 zlib, -15 raw deflate); gzip members follow each other.
// For deflate the form is told by its first two bytes: a zlib header, or else the raw form some
// servers send.
class Inflate : public ContentStream::Stage {
  public:
    explicit Inflate(bool gzip) : gzip_(gzip) {}
    ~Inflate() override {
        if (started_)
            inflateEnd(&z_);
    }

    bool feed(std::string_view in, const ContentStream::Sink& out) override {
        if (broken_)
            return false;
        if (!started_) {
            // Fewer than two bytes cannot tell the form, so a lone first byte waits in head_ and
            // counts as success.
            if (!gzip_ && head_.size() + in.size() < 2) {
                head_.append(in);
                return true;
            }
            int bits = 31;
            std::string first;
            if (!gzip_) {
                first = head_;
                first.append(in);
                in = first;
                const auto b0 = static_cast<unsigned char>(first[0]);
                const auto b1 = static_cast<unsigned char>(first[1]);
                // A zlib header has 8 in the low four bits of its first byte and, read as a
                // big-endian number, is a multiple of 31: 0x78 0x9C is 30876 = 31 * 996, which
                // gives 15.
                bits = (b0 & 0x0F) == 8 && (b0 * 256u + b1) % 31 == 0 ? 15 : -15;
            }
            if (inflateInit2(&z_, bits) != Z_OK)
                return fail();
            // Set only once inflateInit2 has succeeded, since the destructor's inflateEnd needs an
            // initialised stream.
            started_ = true;
            return run(in, out);
        }
        return run(in, out);
    }

    bool finish() override { return !broken_ && ended_ && z_.avail_in == 0; }

  private:
    bool fail() {
        broken_ = true;
        return false;
    }

    bool run(std::string_view in, const ContentStream::Sink& out) {
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z_.avail_in = static_cast<uInt>(in.size());
        bool more_out = false;  // a full buffer: zlib may hold more output
        while (z_.avail_in > 0 || more_out) {
            if (ended_) {
                if (z_.avail_in == 0)
                    break;
                if (!gzip_)
                    return fail();  // bytes after the end of a deflate stream
                // The reset waits until more bytes come; without them ended_ stays true, which is
                // what finish looks for.
                inflateReset(&z_);  // the next gzip member
                ended_ = false;
            }
            char buffer[kOutBytes];
            z_.next_out = reinterpret_cast<Bytef*>(buffer);
            z_.avail_out = sizeof buffer;
            const int rc = inflate(&z_, Z_NO_FLUSH);
            // Output goes on before rc is looked at, so what was decoded ahead of a corrupt spot
            // still reaches the sink.
            if (const std::size_t n = sizeof buffer - z_.avail_out;
                n > 0 && !out(std::string_view(buffer, n)))
                return fail();
            more_out = z_.avail_out == 0;
            if (rc == Z_STREAM_END) {
                ended_ = true;
                more_out = false;
            } else if (rc == Z_BUF_ERROR) {
                // When the output filled the buffer exactly, the extra round may find nothing left
                // to do; that is no corruption, and the next piece goes on from here.
                break;  // nothing more to do with what was given
            } else if (rc != Z_OK) {
                return fail();
            }
        }
        return true;
    }

    bool gzip_;
    z_stream z_{};
    bool started_ = false, ended_ = false, broken_ = false;
    std::string head_;  // deflate's first byte while its second is awaited
};

class Unbrotli : public ContentStream::Stage {
  public:
    Unbrotli() : state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {}
    ~Unbrotli() override {
        if (state_)
            BrotliDecoderDestroyInstance(state_);
    }

    bool feed(std::string_view in, const ContentStream::Sink& out) override {
        if (!state_ || result_ == BROTLI_DECODER_RESULT_ERROR)
            return false;
        auto next_in = reinterpret_cast<const std::uint8_t*>(in.data());
        std::size_t avail_in = in.size();
        do {
            std::uint8_t buffer[kOutBytes];
            std::uint8_t* next_out = buffer;
            std::size_t avail_out = sizeof buffer;
            result_ = BrotliDecoderDecompressStream(state_, &avail_in, &next_in, &avail_out,
                                                    &next_out, nullptr);
            if (const std::size_t n = sizeof buffer - avail_out;
                n > 0 && !out(std::string_view(reinterpret_cast<char*>(buffer), n))) {
                // Kept in result_, so that later calls of feed and finish fail too.
                result_ = BROTLI_DECODER_RESULT_ERROR;
                return false;
            }
        } while (result_ == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
        if (result_ == BROTLI_DECODER_RESULT_SUCCESS && avail_in != 0)
            result_ = BROTLI_DECODER_RESULT_ERROR;  // bytes after the end
        return result_ != BROTLI_DECODER_RESULT_ERROR;
    }

    bool finish() override { return result_ == BROTLI_DECODER_RESULT_SUCCESS; }

  private:
    BrotliDecoderState* state_;
    // Starting out as needing input makes finish fail for a body of no bytes.
    BrotliDecoderResult result_ = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
};

std::unique_ptr<ContentStream::Stage> stage_for(std::string_view coding) {
    if (coding == "gzip" || coding == "x-gzip")
        return std::make_unique<Inflate>(true);
    if (coding == "deflate")
        return std::make_unique<Inflate>(false);
    if (coding == "br")
        return std::make_unique<Unbrotli>();
    return nullptr;
}

}  // namespace

ContentStream::ContentStream(std::string_view encoding, Sink sink) : sink_(std::move(sink)) {
    std::vector<std::string> codings;
    std::size_t start = 0;
    while (start <= encoding.size()) {
        auto comma = encoding.find(',', start);
        auto piece =
            encoding.substr(start, comma == std::string_view::npos ? comma : comma - start);
        std::string coding = text::ascii_lowercase(text::trim_ows(piece));
        // Empty items and identity add no stage; with no stages at all, feed passes the bytes
        // straight to the sink.
        if (!coding.empty() && coding != "identity")
            codings.push_back(std::move(coding));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    // Codings are listed in the order they were applied, so "gzip, br" gives the brotli stage
    // first and the gzip stage second.
    for (auto it = codings.rbegin(); it != codings.rend(); ++it) {
        auto stage = stage_for(*it);
        if (!stage) {
            unreadable_ = true;
            stages_.clear();
            return;
        }
        stages_.push_back(std::move(stage));
    }
}

ContentStream::~ContentStream() = default;

bool ContentStream::feed(std::string_view bytes) {
    if (unreadable_)
        return false;
    // Each stage hands its output to the next; the last one's goes to the sink.
    std::function<bool(std::size_t, std::string_view)> pass = [&](std::size_t at,
                                                                  std::string_view in) {
        if (at == stages_.size())
            return sink_(in);
        // The inner lambda refers to pass and at on this call's stack, which works because a stage
        // calls it only during its own feed.
        return stages_[at]->feed(in, [&](std::string_view out) { return pass(at + 1, out); });
    };
    if (!pass(0, bytes))
        unreadable_ = true;
    return !unreadable_;
}

bool ContentStream::finish() {
    if (unreadable_)
        return false;
    // The stages give out all their output in feed, so this only asks each whether its coding
    // reached its end.
    for (auto& stage : stages_) {
        if (!stage->finish()) {
            unreadable_ = true;
            return false;
        }
    }
    return true;
}

}  // namespace harbex_desktop::proxy
