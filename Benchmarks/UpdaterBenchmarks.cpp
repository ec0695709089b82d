// The updater's two costs the user can feel:
// - checking and unpacking a downloaded update: the Ed25519 signature over the whole mapped
//   archive, then the strict reader writing every member into a fresh folder, for a 50 MB archive
//   of poorly compressible files (ms per update; the process's peak resident size while updating,
//   the mapped archive's pages included, measured from after the archive was made);
// - one feed fetch from the loopback HTTPS peer: a fresh connection and TLS handshake, the answer,
//   its signature and its payload (ms per fetch). Needs /usr/bin/python3 and openssl.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "Updates/Updater/Ed25519Key.h"
#include "Updates/Updater/TarReader.h"
#include "Updates/Updater/Tests/Support/TarBuilder.h"
#include "Updates/Updater/Tests/Support/UpdatePeer.h"
#include "Updates/Updater/UpdateFeed.h"
#include "Updates/Updater/UpdateHTTPClient.h"

namespace varnel {
namespace updater_benchmarks {

std::filesystem::path temporaryFolder(const char* name) {
    std::string path = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    return ::mkdtemp(path.data()) != nullptr ? std::filesystem::path(path) : std::filesystem::path();
}

// The process's peak resident size since it was last reset (VmHWM).
double peakResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024;
    return 0;
}

// A signed 50 MB update: 50 files of 1 MB of random bytes, and the key that signed it.
struct SignedArchive {
    std::filesystem::path folder = temporaryFolder("varnel-update-bench");
    std::filesystem::path file = folder / "update.tgz";
    std::optional<Ed25519Key> key;
    std::vector<std::uint8_t> signature;

    SignedArchive() {
        std::mt19937_64 random(42);
        testing::TarBuilder builder;
        builder.folder("Resources");
        for (int i = 0; i < 50; ++i) {
            std::string data(1 << 20, '\0');
            for (std::size_t j = 0; j < data.size(); j += 8) {
                const std::uint64_t word = random();
                std::memcpy(data.data() + j, &word, 8);
            }
            builder.file("Resources/part" + std::to_string(i), data);
        }
        const auto archive = testing::TarBuilder::gzipOf(builder.end().tar(), 1);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()),
                   static_cast<std::streamsize>(archive.size()));

        EVP_PKEY* pair = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
        std::array<std::uint8_t, 32> publicKey{};
        std::size_t length = publicKey.size();
        EVP_PKEY_get_raw_public_key(pair, publicKey.data(), &length);
        key.emplace(publicKey);
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, pair);
        signature.resize(64);
        std::size_t signatureLength = signature.size();
        EVP_DigestSign(context, signature.data(), &signatureLength, archive.data(), archive.size());
        EVP_MD_CTX_free(context);
        EVP_PKEY_free(pair);
    }
    ~SignedArchive() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

void Updater_VerifyAndUnpack50MB(benchmark::State& state) {
    static const SignedArchive archive;
    const int fd = ::open(archive.file.c_str(), O_RDONLY | O_CLOEXEC);
    const std::size_t size = std::filesystem::file_size(archive.file);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(mapped), size);
    // The peak so far is the making of the archive: start counting afresh.
    std::ofstream("/proc/self/clear_refs") << "5";
    for (auto _ : state) {
        const auto staging = temporaryFolder("varnel-update-staging");
        if (!archive.key->verifies(bytes, archive.signature)) {
            state.SkipWithError("the signature does not verify");
            break;
        }
        const int folder = ::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        FolderTarSink sink(folder);
        const auto unpacked = readGzipTar(bytes, sink);
        ::close(folder);
        state.PauseTiming();
        std::filesystem::remove_all(staging);
        state.ResumeTiming();
        if (!unpacked || unpacked->bytes != 50u << 20) {
            state.SkipWithError("the archive does not unpack");
            break;
        }
    }
    ::munmap(mapped, size);
    state.counters["peak_rss_MB"] = peakResidentMegabytes();
    state.counters["archive_MB"] = static_cast<double>(size) / (1 << 20);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (50 << 20));
}
BENCHMARK(Updater_VerifyAndUnpack50MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void Updater_LoopbackFeedFetch(benchmark::State& state) {
    static const std::unique_ptr<testing::UpdatePeer> peer = std::make_unique<testing::UpdatePeer>();
    if (!peer->isRunning()) {
        state.SkipWithError("no loopback peer (needs /usr/bin/python3 and openssl)");
        return;
    }
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < 20; ++i)
        items.push_back({{"version", std::to_string(100 + i)},
                         {"displayVersion", "2." + std::to_string(i)},
                         {"notes", std::string(2000, 'n')},
                         {"url", peer->url("/files/u.tgz")},
                         {"length", 1000},
                         {"signature", testing::UpdatePeer::base64(std::string(64, 's'))}});
    peer->publishFeed("feed",
                      nlohmann::json{{"identifier", "com.ostrand.VarnelZuvuz"}, {"items", items}}.dump());
    const auto key = Ed25519Key::fromBase64(peer->publicKey());
    const UpdateHTTPClient client("1.0", "en", peer->caFile());
    for (auto _ : state) {
        const auto answer =
            client.get(peer->url("/files/feed"), UpdateFeed::maximumBytes, UpdaterErrorCode::feedFailed);
        const auto feed = answer ? UpdateFeed::decode(*answer, *key, "com.ostrand.VarnelZuvuz")
                                 : std::unexpected(answer.error());
        if (!feed || feed->items.size() != 20) {
            state.SkipWithError("the feed was not read");
            return;
        }
    }
}
BENCHMARK(Updater_LoopbackFeedFetch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace updater_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
