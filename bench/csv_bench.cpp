// SPDX-License-Identifier: MIT
// One CSV log row against the bare write of the same line.
//
// Before each row the logger looks at the file (its size, against a
// truncation under the run, and its link count, against a deleted log) and
// after it notes the size it left; those are two fstat calls beside the one
// write. The files live in a fresh directory below /tmp and are cut back to
// empty now and then, so that the file's growth does not weigh in.
//
//   BareWrite   write(2) of a finished row, the floor
//   LoggerRow   MtCsvLogger::log: time stamp, formatting, the checks, the write
#include "toolkit/moth_csv.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

std::vector<std::string> mt_log_values() { return {"812", "640"}; }

namespace {

const std::vector<std::string> kColumns = {"disk_read_sectors", "disk_write_sectors"};
const std::string kRow = "2024-03-01T08:15:00Z,qlevel,sample,812,640\n";
constexpr int kRowsBeforeCut = 4096;

std::string scratch_dir() {
    std::string pattern = "/tmp/qlevel-csv-bench.XXXXXX";
    return mkdtemp(&pattern[0]) ? pattern : std::string();
}

void BareWrite(benchmark::State& state) {
    const std::string dir = scratch_dir(), path = dir + "/bare.csv";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    int rows = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(write(fd, kRow.data(), kRow.size()));
        if (++rows == kRowsBeforeCut) {
            state.PauseTiming();
            (void)!ftruncate(fd, 0);
            rows = 0;
            state.ResumeTiming();
        }
    }
    close(fd);
    unlink(path.c_str());
    rmdir(dir.c_str());
}

void LoggerRow(benchmark::State& state) {
    const std::string dir = scratch_dir(), path = dir + "/log.csv";
    std::string error;
    {
        MtCsvLogger logger;
        if (!logger.open(path, "qlevel", kColumns, error)) state.SkipWithError(error.c_str());
        const std::vector<std::string> values = mt_log_values();
        int rows = 0;
        for (auto _ : state) {
            logger.log(values, "sample");
            if (++rows == kRowsBeforeCut) {
                state.PauseTiming();
                // Back to the header alone, as this run last left it: no truncation seen.
                logger.close_with_shutdown_row();
                unlink(path.c_str());
                logger.open(path, "qlevel", kColumns, error);
                rows = 0;
                state.ResumeTiming();
            }
        }
        logger.close_with_shutdown_row();
    }
    unlink(path.c_str());
    rmdir(dir.c_str());
}

}  // namespace

BENCHMARK(BareWrite);
BENCHMARK(LoggerRow);
