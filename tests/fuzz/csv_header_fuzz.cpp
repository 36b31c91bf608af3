// SPDX-License-Identifier: MIT
// The CSV log's check of an existing file: the input is the file's content
// before a run opens it, writes one sample row and closes it. A refused file
// must be byte-identical afterwards; an accepted one keeps every complete
// line it had and gains only whole, well-formed rows. A second run then has
// its log truncated under it at a point the input chooses (as logrotate's
// copytruncate does at 0) and must still leave a log: what was there up to the
// last line end before the cut, or the header alone, and whole rows after.
#include "toolkit/moth_csv.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <unistd.h>

std::vector<std::string> mt_log_values() { return {"1", "2"}; }

namespace {

using fuzz::fail;
using fuzz::g_path;

const std::vector<std::string> kColumns = {"disk_read_sectors", "disk_write_sectors"};
const char kHeader[] = "timestamp,app,event,disk_read_sectors,disk_write_sectors";

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The rows a run appends: one sample and the shutdown row, nothing else.
void check_new_rows(const std::string& rows) {
    static const std::regex shape(
        "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z,qlevel,sample,1,2\n"
        "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z,qlevel,shutdown,,\n");
    if (!std::regex_match(rows, shape)) fail("the appended rows are not whole rows");
}

// before: the accepted file's content. What ends in a line end is kept as it
// was. A last line without one is either the header, which gets its line
// end, or a torn row, which is either ended (kept as a line) or cut off.
void check_accepted(const std::string& before, const std::string& after) {
    if (before.empty()) {
        if (!starts_with(after, std::string(kHeader) + "\n")) fail("new log without the header");
        check_new_rows(after.substr(sizeof kHeader));
        return;
    }
    size_t last_end = before.rfind('\n');
    std::string whole = last_end == std::string::npos ? "" : before.substr(0, last_end + 1);
    std::string tail = before.substr(whole.size());
    if (!starts_with(after, whole)) fail("a complete line of the log changed");
    std::string rest = after.substr(whole.size());
    if (!tail.empty() && starts_with(rest, tail + "\n")) {
        rest = rest.substr(tail.size() + 1);
    } else if (whole.empty()) {
        fail("the header line was not kept");
    }
    check_new_rows(rest);
}

// A run on the accepted log whose file is cut to a length taken from the
// input between its two rows.
void check_truncated_under_a_run(const std::string& input) {
    MtCsvLogger logger;
    std::string error;
    if (!logger.open(g_path, "qlevel", kColumns, error)) fail("an accepted log was refused later");
    logger.log(mt_log_values(), "sample");
    const std::string before = fuzz::read_scratch();
    const size_t cut_to = std::hash<std::string>()(input) % (before.size() + 1);
    if (truncate(g_path.c_str(), off_t(cut_to)) != 0) fail("cannot truncate the scratch file");
    logger.log(mt_log_values(), "sample");
    logger.close_with_shutdown_row();
    const std::string cut = before.substr(0, cut_to);
    const size_t last_end = cut.rfind('\n');
    const std::string kept =
        last_end == std::string::npos ? std::string(kHeader) + "\n" : cut.substr(0, last_end + 1);
    const std::string after = fuzz::read_scratch();
    if (!starts_with(after, kept)) fail("the truncated log lost a whole line or its header");
    check_new_rows(after.substr(kept.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::make_scratch("csv", "log.csv");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string before((const char*)data, size);
    fuzz::write_scratch(before.data(), before.size());
    std::string error;
    {
        MtCsvLogger logger;
        bool accepted = logger.open(g_path, "qlevel", kColumns, error);
        if (!accepted) {
            if (error.empty()) fail("refused without a message");
            if (fuzz::read_scratch() != before) fail("a refused log changed");
            return 0;
        }
        if (!error.empty()) fail("accepted with an error message");
        logger.log(mt_log_values(), "sample");
        logger.close_with_shutdown_row();
    }
    check_accepted(before, fuzz::read_scratch());
    check_truncated_under_a_run(before);
    return 0;
}
