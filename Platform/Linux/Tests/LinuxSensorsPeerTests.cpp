// The hwmon mapping checked against an independent reader of the same files: Debian's `sensors -j`
// (lm-sensors), run on each fixture tree bind-mounted over /sys in a private mount namespace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "Platform/Linux/KeptOpenFile.h"
#include "Platform/Linux/LinuxSMCBackend.h"
#include "Platform/Linux/LinuxSensorMap.h"
#include "Platform/Linux/Tests/Support/FixtureTree.h"
#include "Sensors/Access/SMCDecoder.h"

namespace varnel {
namespace linux_sensors_peer_tests {

using test::FixtureTree;

constexpr const char* sensorsProgram = "/usr/bin/sensors";

/// The standard output of `sensors -j` with `sysRoot` mounted over /sys in a private mount
/// namespace; nullopt (with the reason) when it cannot run.
std::optional<std::string> sensorsJSON(const std::string& sysRoot, std::string& reason) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        reason = "no pipe";
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        reason = "no fork";
        return std::nullopt;
    }
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        if (::unshare(CLONE_NEWNS) != 0) ::_exit(90);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(91);
        if (::mount(sysRoot.c_str(), "/sys", nullptr, MS_BIND, nullptr) != 0) ::_exit(92);
        ::setenv("LD_PRELOAD", VARNEL_SYSFS_STATFS_SHIM, 1);
        ::execl(sensorsProgram, sensorsProgram, "-j", static_cast<char*>(nullptr));
        ::_exit(93);
    }
    ::close(pipeEnds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t count; (count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(count));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        reason =
            "sensors -j ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return std::nullopt;
    }
    return output;
}

TEST(LinuxSensorsPeerTests, HwmonValuesMatchTheSensorsProgram) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a private mount namespace over /sys";
    if (::access(sensorsProgram, X_OK) != 0)
        GTEST_SKIP() << sensorsProgram << " is not installed (lm-sensors)";
    for (const char* fixture : {"sensors-intel-laptop", "sensors-amd-desktop", "sensors-intel-mac"}) {
        SCOPED_TRACE(fixture);
        FixtureTree tree(fixture);
        std::string reason;
        const std::optional<std::string> output = sensorsJSON(tree.root() + "/sys", reason);
        ASSERT_TRUE(output) << reason;
        const nlohmann::json peer = nlohmann::json::parse(*output, nullptr, false);
        ASSERT_FALSE(peer.is_discarded()) << *output;

        // Every temperature and fan input the peer found, as "<driver name> <file>" → value.
        std::map<std::string, double> peerInputs;
        for (const auto& [chip, features] : peer.items()) {
            const std::string driver = chip.substr(0, chip.find("-virtual-"));
            for (const auto& [feature, values] : features.items()) {
                if (!values.is_object()) continue;
                for (const auto& [name, value] : values.items()) {
                    const bool input =
                        name.ends_with("_input") && (name.starts_with("temp") || name.starts_with("fan"));
                    if (input && value.is_number()) peerInputs[driver + " " + name] = value.get<double>();
                }
            }
        }
        ASSERT_FALSE(peerInputs.empty());

        // Ours: every hwmon temperature and fan speed key, by the same name, decoded from its bytes.
        auto backend = LinuxSMCBackend::make(mapLinuxSensors(tree.root()));
        ASSERT_NE(backend, nullptr);
        std::map<std::string, double> ours;
        for (const LinuxSensorEntry& entry : backend->entries()) {
            if (entry.files.size() != 1 || !entry.files[0].ends_with("_input")) continue;
            const std::string& file = entry.files[0];
            const std::string folder = file.substr(0, file.rfind('/'));
            const std::optional<std::string> driver = readTrimmedAttribute(folder + "/name");
            if (!driver) continue;  // not a hwmon file
            const auto bytes = backend->read(entry.key, entry.info);
            ASSERT_TRUE(bytes) << entry.key.description();
            ours[*driver + " " + file.substr(file.rfind('/') + 1)] = *SMCDecoder::decode(*bytes, entry.info);
        }
        // amdgpu's fan reads 0 rpm and is one of ours too; both sides must list the same inputs.
        std::vector<std::string> peerNames, ourNames;
        for (const auto& [name, value] : peerInputs)
            peerNames.push_back(name);
        for (const auto& [name, value] : ours)
            ourNames.push_back(name);
        EXPECT_EQ(ourNames, peerNames);
        for (const auto& [name, value] : ours) {
            const auto found = peerInputs.find(name);
            if (found == peerInputs.end()) continue;
            // The peer prints three decimals; ours went through a binary32.
            EXPECT_NEAR(value, found->second, 0.002) << name;
        }
    }
}

}  // namespace linux_sensors_peer_tests
}  // namespace varnel
