#include "vm/console_reader.h"

#include "vm/wait_end.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex input_mutex;
std::condition_variable input_changed;
char buffer[4096];
size_t head = 0;    // next byte to take
size_t tail = 0;    // end of the bytes read
bool filling = false;  // one thread reads into the buffer, without the lock
bool ended = false;    // end of input or a read error seen; it stays
int end_errno = 0;
bool asking = false;   // the question takes the input

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Waits, with the lock held, until a byte can be taken; false at the end of
// input. A CPU's read also waits while the question takes the input. The
// thread that finds the buffer empty reads into it; the others wait.
bool byte_ready(std::unique_lock<std::mutex> &lock, bool for_question)
{
    for (;;) {
        if (asking && !for_question) {
            input_changed.wait(lock);
        } else if (head < tail) {
            return true;
        } else if (ended) {
            return false;
        } else if (filling) {
            input_changed.wait(lock);
        } else {
            filling = true;
            head = tail = 0;
            lock.unlock();
            ssize_t n = -1;
            errno = 0;
            if (wait_readable(0)) {
                do n = read(0, buffer, sizeof buffer);
                while (n < 0 && errno == EINTR);
            }
            int error = n < 0 ? errno : 0;
            lock.lock();
            filling = false;
            if (n > 0) {
                tail = static_cast<size_t>(n);
            } else {
                ended = true;
                end_errno = error;
            }
            input_changed.notify_all();
        }
    }
}

} // namespace

bool console_read_line(char *line, int bound)
{
    std::unique_lock<std::mutex> lock(input_mutex);
    int count = 0;
    while (count < bound - 1 && byte_ready(lock, false)) {
        char c = buffer[head++];
        line[count++] = c;
        if (c == '\n') break;
    }
    line[count] = 0;
    return count > 0;
}

int console_read_char()
{
    std::unique_lock<std::mutex> lock(input_mutex);
    if (!byte_ready(lock, false)) return -1;
    return static_cast<unsigned char>(buffer[head++]);
}

void console_hold_for_question()
{
    std::lock_guard<std::mutex> lock(input_mutex);
    asking = true;
}

int console_read_answer()
{
    std::unique_lock<std::mutex> lock(input_mutex);
    int first = -1;
    while (first < 0 && byte_ready(lock, true)) {
        char c = buffer[head++];
        if (!is_space(c)) first = static_cast<unsigned char>(c);
    }
    // The rest of the word and the character that ends it belong to the answer.
    while (first >= 0 && byte_ready(lock, true))
        if (is_space(buffer[head++])) break;
    return first;
}

void console_release_after_question()
{
    std::lock_guard<std::mutex> lock(input_mutex);
    asking = false;
    input_changed.notify_all();
}

int console_end_reason()
{
    std::lock_guard<std::mutex> lock(input_mutex);
    return end_errno;
}

void reset_console_input()
{
    std::lock_guard<std::mutex> lock(input_mutex);
    head = tail = 0;
    ended = false;
    end_errno = 0;
    asking = false;
}
