/*
 * Carries text to a C stream or a temporary file and remembers the first failure, after which
 * later writes return at once. A spool is filled with write(), turned round by rewind(), then read
 * record by record or copied whole by copyTo().
 */
#include "trace/output.hpp"

#include <cerrno>
#include <cstring>

namespace kelvara::trace {
namespace {

const std::string kTemporary = "a temporary file";

}  // namespace

void Out::fail(std::string_view verb, const std::string& target, std::string_view reason) {
    if (failed()) return;
    failure_ = "cannot " + std::string(verb) + " " + target + ": " + std::string(reason);
}

void Out::failWith(std::string_view verb, const std::string& target, int error) {
    // Checked before errno_ is set, so a later error cannot replace the number that belongs to the
    // first message.
    if (failed()) return;
    // A failed C library call that left no reason behind still failed.
    errno_ = error != 0 ? error : EIO;
    fail(verb, target, std::strerror(errno_));
}

void FileOut::write(std::string_view text) {
    if (failed() || text.empty()) return;
    // fwrite need not set errno, so an old value is cleared first; if it stays 0, failWith()
    // reports EIO.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failWith("write", target_, errno);
}

void FileOut::flush() {
    if (failed()) return;
    errno = 0;
    if (std::fflush(file_) != 0 || std::ferror(file_) != 0) failWith("write", target_, errno);
}

Spool::Spool() {
    errno = 0;
    file_.reset(std::tmpfile());
    // Without a file the spool counts as failed, and the checks in the other methods keep a null
    // file_ from being used.
    if (!file_) failWith("write", kTemporary, errno);
}

void Spool::write(std::string_view text) {
    if (failed() || text.empty()) return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size()) failWith("write", kTemporary, errno);
}

void Spool::rewind() {
    if (failed()) return;
    errno = 0;
    // C requires a flush or a seek between writing a stream and reading it.
    if (std::fflush(file_.get()) != 0 || std::fseek(file_.get(), 0, SEEK_SET) != 0) {
        failWith("write", kTemporary, errno);
    }
}

bool Spool::read(void* data, std::size_t size) {
    if (failed()) return false;
    errno = 0;
    const std::size_t got = std::fread(data, 1, size, file_.get());
    // With size 16, 16 bytes are a record, 0 bytes without an error are the plain end, and 7 bytes
    // are a failure.
    if (got == size) return true;
    // A record cut short means the file lost what was written to it.
    if (std::ferror(file_.get()) != 0 || got != 0) failWith("read", kTemporary, errno);
    return false;
}

void Spool::copyTo(Out& out) {
    rewind();
    if (failed()) return;
    char buf[1 << 16];
    while (!out.failed()) {
        errno = 0;
        const std::size_t got = std::fread(buf, 1, sizeof buf, file_.get());
        if (got > 0) out.write(std::string_view(buf, got));
        if (got < sizeof buf) break;
    }
    if (std::ferror(file_.get()) != 0) failWith("read", kTemporary, errno);
}

}  // namespace kelvara::trace
