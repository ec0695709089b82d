/*
 * Reads a fixture file under the build's VARNEL_FIXTURES folder into a byte vector in binary mode.
 * When the file cannot be opened it reports a non-fatal test failure and returns an empty vector.
 */
#include "Platform/Linux/Tests/Support/FixtureBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace varnel::test {

std::vector<std::byte> fixtureBytes(std::string_view relative) {
    const std::string path = std::string(VARNEL_FIXTURES) + "/" + std::string(relative);
    std::vector<std::byte> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        ADD_FAILURE() << "cannot open fixture " << path;
        return bytes;
    }
    std::byte chunk[4096];
    std::size_t count = 0;
    // Reading stops when fread gives 0 (end of file or an error), leaving the bytes read so far.
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + count);
    std::fclose(file);
    return bytes;
}

}  // namespace varnel::test
