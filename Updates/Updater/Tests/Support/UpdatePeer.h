#pragma once

// The loopback HTTPS peer of the updater's tests (update_peer.py): it serves feeds and archives,
// signs files with its Ed25519 key and makes archives with Python's tarfile.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Tests/Support/PipedChild.h"

namespace varnel::testing {

/// The peer, started in a fresh temporary folder; stopped and its folder removed on destruction.
/// `isRunning()` is false when /usr/bin/python3 or openssl is missing or it failed.
class UpdatePeer {
public:
    UpdatePeer() {
        if (::access("/usr/bin/python3", X_OK) != 0 || ::access("/usr/bin/openssl", X_OK) != 0) return;
        std::string name = (std::filesystem::temp_directory_path() / "varnel-update-peer-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) return;
        folder_ = name;
        process_ = std::make_unique<PipedChild>(std::vector<std::string>{
            "/usr/bin/python3",
            (std::filesystem::path(VARNEL_FIXTURES).parent_path() / "Support" / "update_peer.py").string(),
            name});
        std::istringstream words(process_->readLine());
        std::string ready;
        words >> ready >> port_ >> otherPort_ >> caFile_ >> publicKey_;
        if (ready != "ready") port_ = 0;
    }
    ~UpdatePeer() {
        process_.reset();
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    UpdatePeer(const UpdatePeer&) = delete;
    UpdatePeer& operator=(const UpdatePeer&) = delete;

    bool isRunning() const { return port_ > 0; }
    int port() const { return port_; }
    int otherPort() const { return otherPort_; }
    const std::string& caFile() const { return caFile_; }
    /// The signing key's public half, as the bundle's `Info.json` holds it.
    const std::string& publicKey() const { return publicKey_; }
    std::filesystem::path folder() const { return folder_; }

    /// "https://127.0.0.1:<port><path>".
    std::string url(const std::string& path, int port = 0) const {
        return "https://127.0.0.1:" + std::to_string(port != 0 ? port : port_) + path;
    }

    /// Serves `bytes` as /files/<name>.
    void put(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder_ / "www" / name, std::ios::binary) << bytes;
    }

    /// The base64 signature of the file at `path` by the peer's key.
    std::string sign(const std::filesystem::path& path) const {
        return answer("sign " + path.string(), "signature");
    }

    /// Makes the archive /files/<name> from `entries` (see update_peer.py); its size.
    std::int64_t archive(const std::string& name, const nlohmann::json& entries) const {
        const auto spec = folder_ / (name + ".json");
        std::ofstream(spec) << entries.dump();
        return std::stoll(
            answer("archive " + (folder_ / "www" / name).string() + " " + spec.string(), "archive"));
    }

    /// Serves the feed `{"payload", "signature"}` of `payload` as /files/<name>; `signedPayload`,
    /// when given, is what the signature covers instead.
    void publishFeed(const std::string& name, const std::string& payload,
                     const std::string& signedPayload = {}) const {
        const auto file = folder_ / (name + ".payload");
        std::ofstream(file, std::ios::binary) << (signedPayload.empty() ? payload : signedPayload);
        nlohmann::json feed{{"payload", base64(payload)}, {"signature", sign(file)}};
        put(name, feed.dump());
    }

    /// The requests so far: "GET <path> <header>=<value>|…".
    std::vector<std::string> log() const {
        std::vector<std::string> lines;
        std::ifstream file(folder_ / "hits.log");
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

    static std::string base64(const std::string& bytes) {
        static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string text;
        for (std::size_t i = 0; i < bytes.size(); i += 3) {
            std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
            if (i + 1 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
            if (i + 2 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 2]);
            const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
            for (std::size_t j = 0; j < 4; ++j)
                text += j <= count ? digits[(group >> (18 - 6 * j)) & 63] : '=';
        }
        return text;
    }

private:
    std::string answer(const std::string& command, const std::string& expected) const {
        process_->send(command);
        std::istringstream words(process_->readLine());
        std::string word, value;
        words >> word >> value;
        return word == expected ? value : std::string();
    }

    std::filesystem::path folder_;
    std::unique_ptr<PipedChild> process_;
    int port_ = 0;
    int otherPort_ = 0;
    std::string caFile_;
    std::string publicKey_;
};

}  // namespace varnel::testing
