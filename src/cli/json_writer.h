#pragma once
// A JSON writer that streams a document as it is built, through a fixed
// buffer, in the layout the listings have always had: two-space indent, "{}"
// and "[]" for empty containers, UTF-8 passed through, control characters
// escaped, and each ill-formed UTF-8 sequence (its maximal subpart, or a single
// byte that starts none) replaced by U+FFFD. It keeps no document in memory,
// so the caller writes the keys of an object in the order they are to appear.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace pv::cli {

class JsonWriter {
public:
    explicit JsonWriter(std::ostream& out);
    // Writes what is still buffered.
    ~JsonWriter();
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    // In an object each value follows its key(); in an array it stands alone.
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);
    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    void value(std::int64_t number);

    // Ends the line after a whole document.
    void newline() { put('\n'); }
    // Hands the buffered bytes to the stream (not flushing the stream itself).
    void flush();

private:
    void open(char bracket, bool array);
    void close(char bracket);
    // Starts a member of the innermost container: separator and indent.
    void member();
    void indent(std::size_t depth);
    void put(char c) {
        buffer_.push_back(c);
        if (buffer_.size() >= kFlushAt) flush();
    }
    void put(std::string_view bytes);

    static constexpr std::size_t kFlushAt = 64 * 1024;

    struct Level {
        bool array = false;
        bool empty = true;
    };
    std::ostream& out_;
    std::string buffer_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

// The text as it stands between the quotes of a JSON string (see above).
std::string jsonEscaped(std::string_view text);

}  // namespace pv::cli
