#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varnel {

/// The identification every weather request carries in its "User-Agent" header. The application
/// installs its package's version and the maker's contact once at launch, before any request
/// (`install`); until then the version is "dev" and the contact empty. Thread-safe.
namespace ServiceContact {

/// Where the contact the requests name comes from: none (no request is made), the package record
/// (the distributor's), or the run's environment (usually the user's own address).
enum class Source : std::uint8_t { none, package, run };

/// Sets the version (`AppBundle.shortVersion`; "dev" when empty) and the contact address (the
/// package record's "contact", written by the build from `VARNEL_SERVICE_CONTACT`, or the variable
/// of that name in the environment of the run: see `chosen`), with where it came from (`sourceOf`);
/// an empty contact is always `Source::none`. `ignored` is the run's value that was set but could
/// not be used (`ignoredRunContact(environment)`), kept so the weather settings can say so.
void install(std::string_view shortVersion, std::string_view contact, Source source = Source::package,
             std::string_view ignored = {});

/// Whether `contact` can stand in the header: an e-mail address (one "@" with text on both sides)
/// or an "https://" or "http://" address with a host, at most 256 characters, of printable ASCII
/// without spaces or parentheses (which would end the identification's comment, or the header).
bool isUsable(std::string_view contact);

/// The contact a run names: `environment` (the run's VARNEL_SERVICE_CONTACT) when it is usable,
/// else `recorded` (the package record's) when that is usable, else empty. A run's value that
/// can't stand in the header never takes the package's contact away.
std::string chosen(std::string_view recorded, const char* environment);
/// Where `chosen` takes its contact from for the same arguments.
Source sourceOf(std::string_view recorded, const char* environment);
/// The run's value when it is set, not empty and not usable (so `chosen` passed it over); empty
/// otherwise.
std::string ignoredRunContact(const char* environment);
/// The source installed; `Source::none` until then.
Source source();
/// The run's value installed as ignored; empty when there was none.
std::string ignoredRunContact();

/// The application's version: the installed one when not empty, else "dev".
std::string appVersion();
/// "VarnelZuvuz/" + appVersion(): what the transport sends when a request names no agent.
std::string baseUserAgent();
/// The maker's contact address; empty when the build named none.
std::string projectContact();
/// "VarnelZuvuz/" + version + " (+" + projectContact() + ")", the form MET Norway asks for. A
/// build without a contact gives "VarnelZuvuz/" + version alone rather than an empty contact.
std::string userAgent(std::string_view version);

}  // namespace ServiceContact

}  // namespace varnel
