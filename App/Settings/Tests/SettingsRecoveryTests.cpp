/*
 * Tests how StandardDefaults handles a damaged defaults file. setAsideDamagedFile classifies the
 * damage, keeps the damaged bytes unchanged in a ".unreadable" copy, writes back the members that
 * still read, and counts what was kept and lost. A second store on the same path stands in for the
 * next launch: it must read the recovered values and find nothing left to set aside. The tests
 * then check the report: reportSettingsRecovery logs one line and feeds the dashboard notice.
 * Further cases cover a recovered file that cannot be written, and how the loss is counted with
 * and without the count noted at the last write.
 */
#include "App/Settings/SettingsRecovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "App/Settings/SettingsKeys.h"
#include "Foundation/StandardDefaults.h"
#include "UI/Settings/SettingsFileNotice.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace settings_recovery_tests {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A stream that failed to open yields an empty string.
std::string contents(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Creates any missing folders first, so each case can write under a fresh nested path.
void put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The user's choices as the program writes them, one member a line and the preferences document
// last, so that a file cut in half loses only that document.
std::string choicesDocument(const std::string& extraMember = "") {
    // extraMember goes right after the consent line, so any damage it carries sits between consent
    // and the later members. The 400-byte payload makes the final member long enough that halving
    // the text cuts inside it, keeping the three members before it.
    return "{\n"
           "  \"VNUpdatesConsent\": \"accepted\",\n" +
           extraMember +
           "  \"preferences.diskHistory.enabled\": true,\n"
           "  \"preferences.diskHistory.retentionDays\": 7,\n"
           "  \"preferences.sensors.hidden\": [\"Tx00\", \"fan.1\"],\n"
           "  \"preferences.v1\": {\"$data\": \"" +
           std::string(400, 'A') + "\"}\n}\n";
}

// One damage case: the bytes written, the classification expected, and which choices should
// survive.
struct Damage {
    const char* name;
    std::string bytes;
    DefaultsDamage damage;
    // Which choices come back.
    bool consent;
    bool history;
    bool document;
    // How many members the recovery should report as lost.
    std::size_t lost;
};

// A fixed seed makes the same 4096 bytes on every run, so the expected classification stays
// stable.
std::string randomBytes() {
    std::mt19937 generator(138);
    std::string bytes(4096, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xFF);
    bytes[0] = 'Q';  // whatever the seed gives, not the start of an object
    return bytes;
}

std::vector<Damage> damages() {
    const std::string whole = choicesDocument();
    std::string nul = whole;
    // Puts a NUL inside the consent value. The case expects only consent to be dropped and
    // reported as lost, with the other members kept.
    nul.replace(nul.find("accepted"), 8, std::string("acc\0pted", 8));
    // A member nested 200,000 levels deep. Only that member is lost; the members before and after
    // it still read.
    const std::string deep = "  \"deep\": " + std::string(200'000, '[') + std::string(200'000, ']') + ",\n";
    // A 1.5 MiB string pushes the file past the 1 MiB limit. It is appended as the last member so
    // that only it is lost.
    const std::string padding = "  \"zz.padding\": \"" + std::string(1536 * 1024, 'x') + "\"\n}\n";
    std::string tooLarge = whole;
    // rfind finds the outer closing brace. Everything from that brace on is replaced with a comma
    // and the padding member, which brings its own closing brace.
    tooLarge.replace(tooLarge.rfind('}'), std::string::npos, ",\n" + padding);
    return {
        {"cut in half", whole.substr(0, whole.size() / 2), DefaultsDamage::cutShort, true, true, false, 1},
        {"4 KiB of random bytes", randomBytes(), DefaultsDamage::notAnObject, false, false, false, 0},
        {"a key of invalid UTF-8", choicesDocument("  \"bad\xC3\x28key\": 1,\n"), DefaultsDamage::invalidText,
         true, true, true, 1},
        {"a NUL byte", nul, DefaultsDamage::invalidText, false, true, true, 1},
        {"200,000 nested brackets", choicesDocument(deep), DefaultsDamage::nestedTooDeeply, true, true, true,
         1},
        {"over 1 MiB", tooLarge, DefaultsDamage::tooLarge, true, true, true, 1},
    };
}

TEST(SettingsRecovery, EachDamageKeepsTheCopyRecoversWhatReadsAndSaysSoOnce) {
    std::string pattern = (fs::temp_directory_path() / "varnel-recovery-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place to make a unique folder. If that fails, the test stops
    // before writing anything.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    for (const Damage& damage : damages()) {
        SCOPED_TRACE(damage.name);
        // Each case has its own folder, named after the case, so files and copies from earlier
        // cases never collide.
        const fs::path file = folder / damage.name / "com.ostrand.VarnelZuvuz" / "defaults.json";
        const fs::path copy = file.string() + ".unreadable";
        put(file, damage.bytes);

        StandardDefaults defaults(file);
        const std::optional<DefaultsRecovery> recovery = defaults.setAsideDamagedFile();
        ASSERT_TRUE(recovery.has_value());
        EXPECT_EQ(recovery->damage, damage.damage);
        EXPECT_EQ(recovery->lost, damage.lost);
        EXPECT_EQ(recovery->copy, copy);
        EXPECT_EQ(contents(copy), damage.bytes);  // the damaged bytes, untouched
        // The recovered document is written first to ".tmp" (the next test blocks exactly that
        // path). Once recovery succeeds, no such file may remain.
        EXPECT_FALSE(fs::exists(file.string() + ".tmp"));

        // What was recovered is the file now, read by a store of its own as at the next launch.
        ASSERT_TRUE(defaultsFromDocument(contents(file)).has_value());
        // A separate store on the same path, with nothing carried over in memory, reads what a
        // later launch would find.
        StandardDefaults next(file);
        EXPECT_EQ(next.string(SettingsKeys::updatesConsent.name),
                  damage.consent ? std::optional<std::string>("accepted") : std::nullopt);
        EXPECT_EQ(next.boolValue(SettingsKeys::diskHistoryEnabled.name), damage.history);
        // An absent integer reads as 0, so a case that loses the history members expects 0, not 7.
        EXPECT_EQ(next.integerValue(SettingsKeys::diskHistoryRetentionDays.name), damage.history ? 7 : 0);
        EXPECT_EQ(next.stringArray(SettingsKeys::hiddenSensorRows.name),
                  damage.history ? std::optional<std::vector<std::string>>({"Tx00", "fan.1"}) : std::nullopt);
        EXPECT_EQ(next.data(SettingsKeys::preferencesDocument.name).has_value(), damage.document);
        // kept must equal the number of members the recovered file now holds.
        EXPECT_EQ(recovery->kept, next.persistentDomain().size());

        // Once: the next launch finds a file that reads whole.
        EXPECT_EQ(next.setAsideDamagedFile(), std::nullopt);

        DiagnosticsRecorder log;
        DashboardModel model;
        // Reporting is checked for every damage kind: one log line naming both the copy's path and
        // the damage, and a notice built from the model's state that also names the copy.
        reportSettingsRecovery(*recovery, model, log.diagnostics());
        ASSERT_EQ(log.messages().size(), 1u);
        EXPECT_NE(log.messages()[0].find(copy.string()), std::string::npos) << log.messages()[0];
        EXPECT_NE(log.messages()[0].find(damageName(damage.damage)), std::string::npos);
        const std::optional<SettingsFileNotice> notice = settingsFileNotice(model.settingsFileRecovery());
        ASSERT_TRUE(notice.has_value());
        EXPECT_NE(notice->note.find(copy.string()), std::string::npos) << notice->note;
    }
    // The error_code overload keeps cleanup from throwing, so a leftover file cannot turn a
    // passing test into a failure.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

TEST(SettingsRecovery, AFileThatCannotBeMovedAsideStaysAndReadsAsWhatWasRecovered) {
    std::string pattern = (fs::temp_directory_path() / "varnel-recovery-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const fs::path file = folder / "defaults.json";
    const std::string cut = choicesDocument().substr(0, 120);
    put(file, cut);
    // A folder where the recovered file is written first: the write fails, for root too.
    put(folder / "defaults.json.tmp" / "x", "x");
    StandardDefaults defaults(file);
    const std::optional<DefaultsRecovery> recovery = defaults.setAsideDamagedFile();
    ASSERT_TRUE(recovery.has_value());
    // When the recovered file cannot be written, nothing is moved aside and the copy path is left
    // empty.
    EXPECT_TRUE(recovery->copy.empty());
    EXPECT_EQ(contents(file), cut);
    EXPECT_EQ(contents(folder / "defaults.json.tmp" / "x"), "x");
    // The write failure is kept as text with its errno name; a directory at the ".tmp" path makes
    // creating the file fail with EEXIST.
    EXPECT_NE(defaults.lastWriteFailure().find("EEXIST"), std::string::npos) << defaults.lastWriteFailure();
    // The store still serves what it recovered from memory, even though the file on disk keeps its
    // damage.
    EXPECT_EQ(defaults.string(SettingsKeys::updatesConsent.name), "accepted");
    const std::optional<SettingsFileNotice> notice = settingsFileNotice(recovery);
    ASSERT_TRUE(notice.has_value());
    // With no copy, the notice names the damaged file itself.
    EXPECT_NE(notice->note.find(file.string()), std::string::npos) << notice->note;
    fs::remove_all(folder);
}

TEST(SettingsRecovery, TheLineCountsTheLossAgainstWhatTheFileHeld) {
    std::string pattern = (fs::temp_directory_path() / "varnel-recovery-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    // The user's eight choices as the program wrote them.
    const auto writeChoices = [](const fs::path& file) {
        StandardDefaults defaults(file);
        for (int index = 0; index < 8; ++index)
            ASSERT_TRUE(defaults.setInteger("choice." + std::to_string(index), index));
    };
    // A member twice the size limit comes first, then the eight choices. None of them can be read,
    // so all nine are lost, and that total is known even without a noted count.
    std::string afterALargeMember =
        "{\"aa.large\": \"" + std::string(2 * defaultsMaximumFileBytes, 'x') + "\"";
    for (int index = 0; index < 8; ++index)
        afterALargeMember += ", \"choice." + std::to_string(index) + "\": " + std::to_string(index);
    afterALargeMember += "}";
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> damaged;  // of the file as written
        DefaultsDamage damage;
        // kept and lost as reported when a count was noted for this exact file.
        std::size_t kept;
        std::size_t lost;
        // The line's loss where the last write noted no count (a file copied in by hand, or written
        // by an earlier version): never a number smaller than the loss.
        const char* lossWithoutCount;
        // Whether the damaged file is the one the count was noted for, cut short; a file changed
        // by another hand since is told as if no count were noted.
        bool countHolds = true;
    };
    const std::vector<Case> cases{
        {"cut in half", [](const std::string& whole) { return whole.substr(0, whole.size() / 2); },
         DefaultsDamage::cutShort, 4, 4, "4 settings recovered, an unknown number of settings lost;"},
        {"cut inside its last member",
         [](const std::string& whole) { return whole.substr(0, whole.size() - 4); }, DefaultsDamage::cutShort,
         7, 1, "7 settings recovered, at least 1 lost;"},
        {"the choices after a member past 1 MiB", [&](const std::string&) { return afterALargeMember; },
         DefaultsDamage::tooLarge, 0, 9, "0 settings recovered, 9 lost;"},
        {"emptied", [](const std::string&) { return std::string(); }, DefaultsDamage::empty, 0, 8,
         "0 settings recovered, an unknown number of settings lost;"},
        {"given six more choices by hand, then cut in half",
         [](const std::string& whole) {
             std::string edited = "{";
             for (int index = 0; index < 6; ++index)
                 edited += "\"added." + std::to_string(index) + "\": " + std::to_string(index) + ", ";
             // Splicing just after the opening brace puts the six added members ahead of the
             // program's own, making 14 in all. Halving then keeps 7, fewer than the 8 the note
             // records, which is why the note no longer holds.
             edited += whole.substr(whole.find('{') + 1);
             return edited.substr(0, edited.size() / 2);
         },
         DefaultsDamage::cutShort, 7, 7, "7 settings recovered, at least 1 lost;", false},
    };
    for (const Case& c : cases) {
        // Every damage runs twice, once with the count noted at the last write and once without.
        for (const bool noted : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (noted ? ", count noted" : ", no count noted"));
            const fs::path file = folder / c.name / (noted ? "noted" : "not noted") / "defaults.json";
            writeChoices(file);
            // Removing the ".lock" file beside the defaults file is how this test drops the noted
            // count.
            if (!noted) fs::remove(file.string() + ".lock");
            // The damage is applied to the exact bytes writeChoices left, so the noted count
            // matches this file.
            put(file, c.damaged(contents(file)));
            StandardDefaults defaults(file);
            const std::optional<DefaultsRecovery> recovery = defaults.setAsideDamagedFile();
            ASSERT_TRUE(recovery.has_value());
            EXPECT_EQ(recovery->damage, c.damage);
            EXPECT_EQ(recovery->kept, c.kept);
            const std::string line = settingsRecoveryLine(*recovery);
            // The exact loss is reported only when the note matches this file. The line then
            // reads, for example, "4 settings recovered, 4 lost;" for a file cut in half.
            if (noted && c.countHolds) {
                EXPECT_EQ(recovery->lost, c.lost);
                EXPECT_TRUE(recovery->lostCounted);
                EXPECT_NE(line.find(std::to_string(c.kept) + " settings recovered, " +
                                    std::to_string(c.lost) + " lost;"),
                          std::string::npos)
                    << line;
            } else {
                // Only a file too large is counted whole without a note.
                EXPECT_EQ(recovery->lostCounted, c.damage == DefaultsDamage::tooLarge);
                // Without a trusted count, the reported loss may be lower than the real one but
                // never higher. The line must then carry the case's hedged wording.
                EXPECT_LE(recovery->lost, c.lost);
                EXPECT_NE(line.find(c.lossWithoutCount), std::string::npos) << line;
            }
            EXPECT_TRUE(settingsFileNotice(recovery).has_value());
        }
    }
    // A file that cannot be read at all (a folder, or a FIFO, which is never waited for) is told and
    // moved aside like any damage.
    struct Unreadable {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* cause;
        std::function<bool(const fs::path&)> kept;
    };
    // Each kind of path that cannot be read comes with the errno text expected in the line, and a
    // check that the copy still has the same kind of file as the original.
    const std::vector<Unreadable> unreadables{
        {"a folder", [](const fs::path& path) { fs::create_directories(path / "inside"); },
         "EISDIR (Is a directory)", [](const fs::path& copy) { return fs::is_directory(copy / "inside"); }},
        {"a FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "EINVAL (Invalid argument)", [](const fs::path& copy) { return fs::is_fifo(copy); }},
    };
    for (const Unreadable& c : unreadables) {
        SCOPED_TRACE(c.name);
        const fs::path unreadable = folder / "unreadable" / c.name / "defaults.json";
        // The eight choices are written first so that a count of 8 is noted. The file is then
        // replaced, so the line can report "8 lost" even though nothing could be read.
        writeChoices(unreadable);
        fs::remove(unreadable);
        c.make(unreadable);
        const std::optional<DefaultsRecovery> recovery = StandardDefaults(unreadable).setAsideDamagedFile();
        ASSERT_TRUE(recovery.has_value());
        EXPECT_EQ(recovery->damage, DefaultsDamage::unreadable);
        EXPECT_EQ(recovery->lost, 8u);
        EXPECT_TRUE(c.kept(recovery->copy));
        EXPECT_NE(settingsRecoveryLine(*recovery).find("(unreadable: " + std::string(c.cause) +
                                                       "): 0 settings recovered, 8 lost"),
                  std::string::npos)
            << settingsRecoveryLine(*recovery);
        // Nothing was recovered, so whatever now stands at the path reads as an empty dictionary.
        EXPECT_EQ(defaultsFromDocument(contents(unreadable)), DefaultsDictionary{});
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace settings_recovery_tests
}  // namespace varnel
