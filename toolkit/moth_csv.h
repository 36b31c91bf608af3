// SPDX-License-Identifier: MIT
// The CSV log: one append-only file, a fixed header, one row per sample and a
// final "shutdown" row.
//
// A run only appends to a file whose header names exactly its own columns, so
// rows of different shapes never end up in one file. Each row goes to the file
// in one write of the whole line, bypassing the stream's buffer: the process
// may be ended at any moment by the service thread, and a row that did not fit
// (a full disk) is cut off again, so the file only ever holds whole rows.
//
// One run at a time: the log is locked (flock) while a run writes it, since
// two runs cutting back one file, each to its own idea of its size, would
// tear rows and leave NUL bytes; for the same reason a log that is the
// process's own standard output or error (--logging F > F) is refused before
// anything is written. Outside changes are met before each row: a
// file emptied under the run (logrotate's copytruncate) gets its header again,
// and a deleted one is reported, as its rows can no longer reach anyone.
#pragma once

#include "moth_dirs.h"
#include "moth_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace mt_csv_detail {

// t as a UTC calendar time, as gmtime gives it, but without its shared
// buffer (another thread may be using it) and the same on both systems:
// days since 1970 to a proleptic Gregorian date, in 400-year eras.
inline std::tm utc_time(std::time_t t) {
    long long days = static_cast<long long>(t) / 86400;
    long long secs = static_cast<long long>(t) % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    days += 719468;  // counted from 0000-03-01, so a leap day ends its year
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long of_era = days - era * 146097;
    const long long year_of_era = (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
    const long long of_year = of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const long long march_month = (5 * of_year + 2) / 153;
    const long long month = march_month < 10 ? march_month + 3 : march_month - 9;
    std::tm utc{};
    utc.tm_year = static_cast<int>(year_of_era + era * 400 + (month <= 2) - 1900);
    utc.tm_mon = static_cast<int>(month - 1);
    utc.tm_mday = static_cast<int>(of_year - (153 * march_month + 2) / 5 + 1);
    utc.tm_hour = static_cast<int>(secs / 3600);
    utc.tm_min = static_cast<int>(secs / 60 % 60);
    utc.tm_sec = static_cast<int>(secs % 60);
    return utc;
}

// Where the whole rows of a file that does not end with a line end stop:
// just past its last "\n", or -1 when it has none. A file that ends with one
// (or is empty) gives its size.
inline long long end_of_last_line(const std::string& path) {
    FILE* in = mt_fopen_nonblocking(path, "rb");
    if (!in) return 0;
    long long end = std::fseek(in, 0, SEEK_END) == 0 ? std::ftell(in) : -1;
    long long keep = -1;
    char block[512];
    for (long long pos = end; pos > 0 && keep < 0;) {
        long long start = pos > (long long)sizeof block ? pos - (long long)sizeof block : 0;
        size_t n = static_cast<size_t>(pos - start);
        if (std::fseek(in, static_cast<long>(start), SEEK_SET) != 0 ||
            std::fread(block, 1, n, in) != n)
            break;
        for (size_t i = n; i > 0 && keep < 0; --i)
            if (block[i - 1] == '\n') keep = start + static_cast<long long>(i);
        pos = start;
    }
    std::fclose(in);
    return end <= 0 ? 0 : keep;
}

}  // namespace mt_csv_detail

// The application's hook: the current values, in the order of the log columns
// it passed to mt_options_parse. Called with g_mt_log_mu held.
std::vector<std::string> mt_log_values();

struct MtCsvLogger {
    FILE* file = nullptr;
    std::string app;
    std::vector<std::string> columns;
    bool closed = true;
    // For the write-failure message, which is given once per file.
    std::string path;
    bool write_failure_reported = false;
    // A row of this run could not be written (the run then ends with status 1).
    bool rows_lost = false;
    // What the file still lacks before the next row: the header, or the line
    // end of a header that has none. Written in the same write as that row.
    std::string owed;
    // The file's size after this run's last write: a smaller one means it was
    // truncated under the run.
    long long written_end = -1;
    bool deletion_reported = false;

    MtCsvLogger() = default;
    MtCsvLogger(const MtCsvLogger&) = delete;
    MtCsvLogger& operator=(const MtCsvLogger&) = delete;

    // Runs at process exit when nobody closed the file: the shutdown row must
    // still be written. No lock: the service thread is quiet by then.
    ~MtCsvLogger() { close_with_shutdown_row(); }

    std::string header() const {
        std::string h = "timestamp,app,event";
        for (const std::string& c : columns) h += "," + c;
        return h;
    }

    bool open(const std::string& path_, const std::string& app_,
              const std::vector<std::string>& columns_, std::string& error) {
        app = app_;
        columns = columns_;
        path = path_;
        if (mt_path_names_folder(path)) {
            error = "cannot open logging file " + path + ": " + std::strerror(EISDIR);
            return false;
        }
        mt_prepare_dirs(path);
        const char* why = mt_planted_link(path);
        if (!why) why = mt_blocking_file(path);
        if (why) {
            error = "cannot open logging file " + path + ": " + why;
            return false;
        }
        bool has_header = false;
        if (!check_existing_header(has_header, error)) return false;
        FILE* f = mt_fopen_nonblocking(path, "a");
        if (!f) {
            error = "cannot open logging file " + path + ": " + std::strerror(errno);
            return false;
        }
        const int fd = mt_file_descriptor(f);
        if (const char* stream = mt_standard_stream_of(fd)) {
            std::fclose(f);
            error = "cannot open logging file " + path + ": is also " + stream;
            return false;
        }
        if (mt_file_state(fd).size >= 0 && !mt_lock_file(fd)) {
            std::fclose(f);
            error = "cannot open logging file " + path + ": another run holds it";
            return false;
        }
        file = f;
        closed = false;
        write_failure_reported = false;
        deletion_reported = false;
        rows_lost = false;
        owed = has_header ? mend_tail() : header() + "\n";
        written_end = mt_file_state(fd).size;
        write_row(std::string());
        return true;
    }

    // Callers hold g_mt_log_mu (except the exit-time path).
    void log(const std::vector<std::string>& values, const char* event) {
        if (!file) return;
        char stamp[32];
        std::time_t now = std::time(nullptr);
        const std::tm utc = mt_csv_detail::utc_time(now);
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
        std::string row = std::string(stamp) + "," + app + "," + event;
        for (size_t i = 0; i < columns.size(); ++i) {
            row += ',';
            if (i < values.size()) row += values[i];
        }
        row += '\n';
        write_row(row);
    }

    // The shutdown row and the close; does nothing unless open.
    void close_with_shutdown_row() {
        if (!file || closed) return;
        log({}, "shutdown");
        errno = 0;
        if (std::fclose(file) != 0) report_write_failure(errno ? errno : EIO);
        file = nullptr;
        closed = true;
    }

private:
    // has_header: the file starts with exactly header() (a CRLF end counts).
    // False with error set when its first line is anything else; a missing,
    // unreadable or empty file has no header.
    bool check_existing_header(bool& has_header, std::string& error) const {
        has_header = false;
        FILE* in = mt_fopen_nonblocking(path, "r");
        if (!in) return true;
        std::string first;
        bool got_line = read_first_line(in, first);
        std::fclose(in);
        if (!got_line) return true;
        while (!first.empty() && (first.back() == '\n' || first.back() == '\r')) first.pop_back();
        if (first == header()) {
            has_header = true;
            return true;
        }
        error = "logging file " + path + " exists with different header '" + printable(first) +
                "', expected '" + header() + "'; refusing to append/truncate";
        return false;
    }

    // The found line as it can be shown whole: a NUL would end the message
    // and control bytes would act on the terminal, so they read \0, \x1b...
    static std::string printable(const std::string& line) {
        std::string out;
        for (unsigned char c : line) {
            if (c == 0) {
                out += "\\0";
            } else if (c < 0x20 || c == 0x7f) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
        return out;
    }

    // For a file with our header: a row torn by an older run's crash or full
    // disk is cut off, so our first row does not complete it into a valid
    // looking row with a wrong value. A header left without its line end
    // would swallow our first row into that line; it is owed one instead.
    std::string mend_tail() const {
        long long keep = mt_csv_detail::end_of_last_line(path);
        if (keep < 0) return "\n";
        const int fd = mt_file_descriptor(file);
        cut_torn_row(fd, mt_file_state(fd).size, keep);
        return std::string();
    }

    // Cuts a file of `size` bytes back to `keep`, the end of its last whole
    // line, and says how much of a row that loses.
    void cut_torn_row(int fd, long long size, long long keep) const {
        if (size <= keep) return;
        mt_cut_file(fd, keep);
        const long long cut = size - keep;
        std::fprintf(stderr, "warning: logging file %s ended inside a row: cut %lld byte%s\n",
                     path.c_str(), cut, cut == 1 ? "" : "s");
    }

    // The file is shorter than this run left it: it was truncated under the
    // run (logrotate's copytruncate empties it). It must stay a log: a file
    // cut inside a row loses the rest of that row, and one left without a
    // whole line gets the header again. Returns the size it then has.
    long long resume_after_truncation(int fd, long long size) {
        // A file that its name no longer leads to cannot be read back: left as it is.
        if (size > 0 && !mt_names_open_file(path, fd)) return size;
        const long long keep = size > 0 ? mt_csv_detail::end_of_last_line(path) : -1;
        if (keep < 0) {
            mt_cut_file(fd, 0);
            owed = header() + "\n";
            return 0;
        }
        cut_torn_row(fd, size, keep);
        return keep < size ? keep : size;
    }

    // Writes what is owed and then row in one go. On failure the file is cut
    // back to its size before, so it never ends inside a line.
    void write_row(const std::string& row) {
        const int fd = mt_file_descriptor(file);
        const MtFileState now = mt_file_state(fd);
        if (now.deleted) {
            lose_to_deleted_file(row);
            return;
        }
        long long before = now.size;
        if (before >= 0 && before < written_end) before = resume_after_truncation(fd, before);
        const std::string text = owed + row;
        if (text.empty()) return;
        const int err = mt_write_all(fd, text);
        if (err == 0) {
            owed.clear();
            // Appended where the file ended (the lock keeps other runs out).
            written_end = before >= 0 ? before + static_cast<long long>(text.size()) : -1;
            return;
        }
        if (before >= 0) mt_cut_file(fd, before);
        if (!row.empty()) rows_lost = true;
        report_write_failure(err);
    }

    // Nobody can read the rows of a deleted file: they are not written, and
    // the run counts them as lost.
    void lose_to_deleted_file(const std::string& row) {
        if (!row.empty()) rows_lost = true;
        if (deletion_reported) return;
        deletion_reported = true;
        std::fprintf(stderr, "error: logging file %s was deleted; its later rows are lost\n",
                     path.c_str());
    }

    // Up to 4095 bytes of the first line, its "\n" included. Read byte by
    // byte so that a NUL inside the line still counts as a difference.
    static bool read_first_line(FILE* in, std::string& line) {
        int c = 0;
        while (line.size() < 4095 && (c = std::fgetc(in)) != EOF) {
            line += static_cast<char>(c);
            if (c == '\n') break;
        }
        return !line.empty();
    }

    void report_write_failure(int err) {
        if (write_failure_reported) return;
        write_failure_reported = true;
        std::fprintf(stderr, "error: cannot write logging file %s: %s\n", path.c_str(),
                     std::strerror(err));
    }
};

inline MtCsvLogger g_mt_logger;
inline std::mutex g_mt_log_mu;

// Writes the shutdown row and closes the log; later calls do nothing.
inline void mt_close_logger() {
    std::lock_guard<std::mutex> lock(g_mt_log_mu);
    g_mt_logger.close_with_shutdown_row();
}

// The status a run that would end with `status` ends with: a successful run
// that lost a log row is a failure (1).
inline int mt_log_exit_status(int status) {
    std::lock_guard<std::mutex> lock(g_mt_log_mu);
    return status == 0 && g_mt_logger.rows_lost ? 1 : status;
}
