#pragma once
// Where the trace's text goes: every write is checked, and the first one that fails is kept with
// its reason, so that a trace that was lost is never reported as printed. After a failure nothing
// more is written to that sink. (No exceptions: the WebAssembly build of the program has none.)

#include "files/safe_file.hpp"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace kelvara::trace {

// The trace writes its chart, and names its files in messages, as every front end does.
using files::OutputFile;
using files::readAsStream;
using files::removeTemporaryFilesOnSignals;
using files::shownName;

// A sink for text.
class Out {
public:
    Out() = default;
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;
    virtual ~Out() = default;
    virtual void write(std::string_view text) = 0;
    // "cannot write <target>: <the system's reason>" once a write has failed, else "".
    [[nodiscard]] const std::string& failure() const { return failure_; }
    [[nodiscard]] bool failed() const { return !failure_.empty(); }
    // The system's error number of that failure (EPIPE: the reader has gone), 0 when there was none.
    [[nodiscard]] int failureErrno() const { return errno_; }

protected:
    // Keeps the first failure only: it is the one that explains the others.
    void fail(std::string_view verb, const std::string& target, std::string_view reason);
    void failWith(std::string_view verb, const std::string& target, int error);

private:
    std::string failure_;
    int errno_ = 0;
};

// Text kept in memory, for the tests and for short pieces.
class StringOut final : public Out {
public:
    void write(std::string_view text) override { text_ += text; }
    [[nodiscard]] const std::string& text() const { return text_; }

private:
    std::string text_;
};

// An open C stream, such as standard output or the chart's file.
class FileOut final : public Out {
public:
    // target names the stream in messages ("the trace", "chart.svg").
    FileOut(std::FILE* file, std::string target) : file_(file), target_(std::move(target)) {}
    void write(std::string_view text) override;
    // Writes out what the stream still holds in its buffer.
    void flush();
    // A stream that can take no text at all (standard output closed before the program started).
    void refuse(std::string_view reason) { fail("write", target_, reason); }

private:
    std::FILE* file_;
    std::string target_;
};

// A temporary file, removed as soon as it is made: it holds what is printed only at the end of the
// run (the summary's message lines, the chart's elements), so that memory does not grow with the
// length of the run. Records are written with write() and read back in order after rewind().
class Spool final : public Out {
public:
    Spool();
    void write(std::string_view text) override;
    // Every byte written so far, from the start, to out.
    void copyTo(Out& out);
    // Reading back from the start.
    void rewind();
    // The next size bytes into data; false at the end of what was written, or when it cannot be read.
    bool read(void* data, std::size_t size);

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
};

// A record of plain bytes, as a spool stores it.
template <typename T>
std::string_view bytesOf(const T& record) {
    return {reinterpret_cast<const char*>(&record), sizeof record};
}

}  // namespace kelvara::trace
