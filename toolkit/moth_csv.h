// SPDX-License-Identifier: MIT
// The CSV log: one append-only file, a fixed header, one row per sample and a
// final "shutdown" row.
//
// A run only appends to a file whose header names exactly its own columns, so
// rows of different shapes never end up in one file. Rows are flushed one by
// one: the process may be ended at any moment by the service thread.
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

// The application's hook: the current values, in the order of the log columns
// it passed to mt_options_parse. Called with g_log_mu held.
std::vector<std::string> mt_log_values();

struct MtCsvLogger {
    FILE* file = nullptr;
    std::string app;
    std::vector<std::string> columns;
    bool closed = true;
    // For the write-failure message, which is given once per file.
    std::string path;
    bool write_failure_reported = false;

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
        mt_prepare_dirs(path);
        if (const char* why = mt_blocking_file(path)) {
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
        file = f;
        closed = false;
        write_failure_reported = false;
        errno = 0;
        bool ok = true;
        if (!has_header) {
            ok = std::fputs(header().c_str(), file) >= 0 &&
                 std::fputs("\n", file) >= 0 && std::fflush(file) == 0;
        } else if (!ends_with_line_end(path)) {
            // A header (or row) left without its line end would swallow our
            // first row into that line, and the next run would refuse it.
            ok = std::fputs("\n", file) >= 0 && std::fflush(file) == 0;
        }
        if (!ok) report_write_failure(errno ? errno : EIO);
        return true;
    }

    // Callers hold g_log_mu (except the exit-time path).
    void log(const std::vector<std::string>& values, const char* event) {
        if (!file) return;
        char stamp[32];
        std::time_t now = std::time(nullptr);
        std::tm utc{};
#ifdef _WIN32
        gmtime_s(&utc, &now);
#else
        gmtime_r(&now, &utc);
#endif
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
        int err = 0;
        errno = 0;
        auto check = [&err](bool ok) {
            if (!ok && err == 0) err = errno ? errno : EIO;
        };
        check(std::fprintf(file, "%s,%s,%s", stamp, app.c_str(), event) >= 0);
        for (size_t i = 0; i < columns.size(); ++i)
            check(std::fprintf(file, ",%s", i < values.size() ? values[i].c_str() : "") >= 0);
        check(std::fputs("\n", file) >= 0);
        check(std::fflush(file) == 0);
        if (err) report_write_failure(err);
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
        while (!first.empty() && (first.back() == '\n' || first.back() == '\r'))
            first.pop_back();
        if (first == header()) {
            has_header = true;
            return true;
        }
        error = "logging file " + path + " exists with different header '" +
                printable(first) + "', expected '" + header() +
                "'; refusing to append/truncate";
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

    static bool ends_with_line_end(const std::string& file_path) {
        FILE* in = mt_fopen_nonblocking(file_path, "rb");
        if (!in) return true;
        int last = std::fseek(in, -1, SEEK_END) == 0 ? std::fgetc(in) : '\n';
        std::fclose(in);
        return last == '\n';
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
        std::fprintf(stderr, "error: cannot write logging file %s: %s\n",
                     path.c_str(), std::strerror(err));
    }
};

inline MtCsvLogger g_logger;
inline std::mutex g_log_mu;

// Writes the shutdown row and closes the log; later calls do nothing.
inline void mt_close_logger() {
    std::lock_guard<std::mutex> lock(g_log_mu);
    g_logger.close_with_shutdown_row();
}
