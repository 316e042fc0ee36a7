/*
 * Replaces the device link with one in memory: send() keeps what the program sends, fromDevice()
 * passes bytes to received(), and linkFrames() builds such bytes. A FakeLinkPlatform installs it
 * while it lives and then puts the former platform back, so nested ones must end in reverse order.
 */
#include "tests/support/fake_link.h"

#include <stdint.h>

void FakeLink::close(bool, string const& reason)
{
    closed = true;
    reasons.push_back(std::string(reason.c_str()));
    clearReadBuffer();
}

void FakeLink::send(unsigned channel, void const* data, unsigned length)
{
    if (closed)
        return;
    auto p = static_cast<unsigned char const*>(data);
    sent.push_back(Sent {channel, std::vector<unsigned char>(p, p + length)});
}

void FakeLink::fromDevice(unsigned char const* data, size_t length)
{
    if (closed)
        return;
    received(data, length);
}

std::vector<unsigned char> linkFrames(unsigned channel, std::vector<unsigned char> const& payload)
{
    std::vector<unsigned char> out;
    size_t pos = 0;
    bool first = true;
    do {
        // For 300 bytes on channel 2 the frames are FF 02 with 255 bytes, then 2D FF with 45. An
        // empty payload still gives one frame, of length 0.
        size_t n = payload.size() - pos < 255 ? payload.size() - pos : 255;
        out.push_back(static_cast<unsigned char>(n));
        out.push_back(first ? static_cast<unsigned char>(channel) : 0xFF);
        out.insert(out.end(), payload.begin() + pos, payload.begin() + pos + n);
        pos += n;
        first = false;
    } while (pos < payload.size());
    return out;
}

namespace {

Connection* newFakeLink() { return new FakeLink; }

uint32_t state;

// Not random at all: native tests and fuzz runs repeat exactly.
bool fixedSequence(unsigned char* out, unsigned length)
{
    for (unsigned i = 0; i < length; ++i) {
        // Zero would stay zero here, so the seed must not be zero.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        out[i] = static_cast<unsigned char>(state);
    }
    return true;
}

}  // namespace

FakeLinkPlatform::FakeLinkPlatform(bool (*random)(unsigned char* out, unsigned length))
    : platform {newFakeLink, newFakeLink, random ? random : fixedSequence},
      previous(installLinkPlatform(&platform))
{
    // Seeded anew for each platform, so every test gets the same bytes whatever ran before.
    state = 0x2545F491u;
}

FakeLinkPlatform::~FakeLinkPlatform() { installLinkPlatform(previous); }
