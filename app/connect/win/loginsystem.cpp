// The login sequence's seams on Windows.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <stdio.h>

#include "api/connection/legacy.h"
#include "app/connect/loginseams.h"
#include "app/connect/securehosts.h"
#include "app/win/datafolder.h"
#include "app/sessionstart/win/handoff.h"
#include "app/sessionstart/start.h"
#include "core/stream.h"
#include "gen/skin.h"

namespace {

// The record of what hosts proved in their secure logins (securehosts.h),
// so that a later process refuses a weaker login too.
string secureHostsFile()
{
    string folder = getUserDataFolder();
    return folder.empty() ? string() : folder + "\\securehosts";
}

vector<SecureHost> readSecureHosts()
{
    vector<SecureHost> hosts;
    string path = secureHostsFile();
    if (path.empty())
        return hosts;
    FILE* file = _wfopen(widen(path).c_str(), L"rb");
    if (!file)
        return hosts;
    char line[kMaxSecureHostLength + 16];
    SecureHost entry;
    bool tail = false;  // within a line too long to be a record
    while (hosts.size() < kMaxSecureHosts && fgets(line, sizeof line, file)) {
        size_t n = strlen(line);
        bool ended = n && line[n - 1] == '\n';
        bool skip = tail || (!ended && !feof(file));
        tail = !ended;
        while (n && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            line[--n] = 0;
        if (!skip && parseSecureHostLine(string(line), entry))
            hosts.push_back(entry);
    }
    fclose(file);
    return hosts;
}

LoginProof provenBefore(string const& host) { return provenBy(readSecureHosts(), host); }

// The whole record is written anew beside the file and then put in its place:
// a process that stops half way leaves the old record whole.
void noteProof(string const& host, LoginProof proof)
{
    vector<SecureHost> hosts = readSecureHosts();
    string path = secureHostsFile();
    if (path.empty() || !noteProvenHost(hosts, host, proof))
        return;
    string temporary = path + ".new";
    FILE* file = _wfopen(widen(temporary).c_str(), L"wb");
    if (!file)
        return;
    bool written = true;
    for (SecureHost const& h : hosts)
        written = written && fprintf(file, "%s\r\n", secureHostLine(h).c_str()) > 0;
    written = fclose(file) == 0 && written;
    if (!written || !MoveFileExW(widen(temporary).c_str(), widen(path).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        logStream << "WARNING: could not record the login in " << path << endl;
        _wremove(widen(temporary).c_str());
    }
}

void openWebPage(string const& url)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ShellExecuteW(nullptr, L"open", widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    logStream << "opened " << url << endl;
    ExitProcess(0);
}

void loadSkin(char const* text, unsigned length) { loadLabelTree(text, length); }

}  // namespace

void installSystemLoginSeams()
{
    LoginSeams& seams = loginSeams();
    seams.startSession = startSession;
    seams.handOff = handOffToNewInstance;
    seams.openWebPage = openWebPage;
    seams.createLegacyChannel = createSecureChannel;
    seams.loadSkin = loadSkin;
    seams.provenBefore = provenBefore;
    seams.noteProof = noteProof;
}
