#pragma once
// Finding the session's token values in a reply in one pass, whatever spelling the reply gives
// them: as written, percent-encoded any number of times, behind JSON escapes, or a mix, char by
// char. The text is read once, as it arrives, with a constant cost per byte that does not depend
// on what the text holds: every escape is undone as soon as it is complete, its result read on
// the spot (it may complete an escape begun before it, which is how a value encoded many times
// comes undone), and the readings are matched against all tokens at once. So a reply passes in
// pieces (a streamed one) as well as whole, and a value encoded twelve times costs no more than
// one encoded once.
//
// A token is text a service writes into a header (letters, digits and "-._~+/="), never holding
// "%" or "\": what an escape reads is then never part of a token itself.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace harbex_desktop::proxy {

class EchoScan {
  public:
    explicit EchoScan(const std::vector<std::string>& tokens);
    ~EchoScan();
    EchoScan(const EchoScan&) = delete;
    EchoScan& operator=(const EchoScan&) = delete;

    // Reads the next piece of the text. True once a token has been read anywhere so far; the
    // pieces after that are not read.
    bool feed(std::string_view piece);
    bool found() const { return found_; }

    struct Patterns;

  private:
    void push(unsigned char byte);
    void reduce();
    void put(unsigned char byte);
    void put_utf8(unsigned cp);
    void pop(std::size_t count);
    void plain_run(std::string_view run);
    bool open_tail() const;
    std::size_t escape_at(std::string_view rest);
    std::uint32_t top_state() const;

    std::shared_ptr<const Patterns> patterns_;
    bool found_ = false;
    // What has been read so far, its escapes undone, and the matcher's state after each byte:
    // only the last few thousand bytes, since an escape reaches back only as far as it is long.
    std::vector<unsigned char> read_;
    std::vector<std::uint32_t> states_;
    std::uint32_t base_state_ = 0;  // the state before the first byte kept
};

// Whether `text` holds one of `tokens` in any of those spellings.
bool scan_echoes(std::string_view text, const std::vector<std::string>& tokens);

}  // namespace harbex_desktop::proxy
