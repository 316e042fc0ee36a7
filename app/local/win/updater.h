// The self-updater: the local service [0, 4] that asks the update server
// whether a newer version exists, shows its change log, and on the upgrade
// command (1) downloads the new executable, checks its code signature and
// starts it to replace this one ("korvel \c <our path>").
//
// Its one object: string 5 the status text, string 3 the change log,
// bool 4 a newer version exists. Server resources below the base URL:
//   /dravenos/korvel/LATEST.3            first line: the latest version
//   /dravenos/korvel/<version>/CHANGELOG
//   /dravenos/korvel/<version>/korvel.exe
#pragma once

#include "app/win/httpdownload.h"
#include "app/local/localservice.h"

namespace upd {
constexpr zq::string_id Changelog(3);
constexpr zq::bool_id Newer(4);
constexpr zq::string_id Status(5);
}  // namespace upd

// The base URL (scheme, host and port) of the update server: the setting
// "updateurl" of the settings file, else kDefaultUpdateBaseUrl.
constexpr char const kDefaultUpdateBaseUrl[] = "http://update.korvel.example";
string getUpdateBaseUrl();

// The SHA-256 of the certificate that signs our updates, which the release
// build names (see README.md), as 64 hex digits; empty when this build names
// none: it then takes no updates. The check pins the certificate itself: a
// name can be had by anyone a certificate authority trusts.
extern char const kBuildUpdateSigner[];
// The pin the updater holds to, a hook (core/hook.h): the start-up binds
// kBuildUpdateSigner, which nothing read at run time can change; tests bind
// their own test certificate's. Answers the pin before.
char const* setUpdateSigner(char const* hex);
// The bound pin as 32 bytes; false when it is empty.
bool updateSignerThumbprint(unsigned char thumbprint[32]);
// Exactly 64 hex digits into 32 bytes.
bool parseThumbprint(char const* hex, unsigned char thumbprint[32]);

// True when the file carries a valid Authenticode signature whose signer
// certificate has the given SHA-256 thumbprint (or, without one, the
// installed pin). file is the open file (held deny-write by the caller) or
// INVALID_HANDLE_VALUE.
bool checkUpdateSigner(string const& path, HANDLE file, unsigned char const* thumbprint);
bool checkUpdateSigner(string const& path, HANDLE file);

// The product version text of an executable's version information; empty
// when it has none.
string executableVersion(string const& path);

// The start of the new executable, which the program binds with
// checkUpdateSigner to their hooks; tests bind their own. Each setter
// answers the one before.
typedef bool (*UpdateSignerCheck)(string const& path, HANDLE file);
typedef bool (*UpdateStarter)(string const& program, string const& commandLine);
bool startUpdateProgram(string const& program, string const& commandLine);
UpdateSignerCheck setUpdateSignerCheck(UpdateSignerCheck check);
UpdateStarter setUpdateStarter(UpdateStarter start);

class Updater : public LocalService, public IHttpStatus {
public:
    Updater();
    ~Updater() override;

    void start() override;
    void stop() override;
    void handleOther(zq::message& reply, zq::message const& request, unsigned command) override;
    void status(string const& text, int code) override;

    int getPhase() const { return phase; }
    zq::message const& getState() const;

    class Fetch;

private:
    friend class Fetch;
    void downloaded(string const& body);
    void received(unsigned length);
    bool startDownload();
    void install();
    void dropTempFile();
    void setStatus(string const& text);

    Reference<Fetch> http;
    unsigned objectId;
    int phase;
    string latestText;
    uint32_t latest;
    bool upgradeRequested;
    string tempPath;
    HANDLE tempFile;
    unsigned long long bytes;
};

// Paths of the update server's resources.
string latestVersionUrl(string const& base);
string changelogUrl(string const& base, string const& version);
string executableUrl(string const& base, string const& version);
// The version text of a LATEST.3 body: its first line, without a "\r".
string versionLine(string const& body);
