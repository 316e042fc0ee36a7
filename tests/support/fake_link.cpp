#include "tests/support/fake_link.h"

#include <stdint.h>

void FakeLink::close(bool, string const& reason)
{
    closed = true;
    reasons.push_back(std::string(reason.c_str()));
    readBuffer.clear();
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
    readBuffer.insert(readBuffer.end(), data, data + length);
    deframe();
}

namespace {

Connection* newFakeLink() { return new FakeLink; }

uint32_t state;

// Not random at all: native tests and fuzz runs repeat exactly.
bool fixedSequence(unsigned char* out, unsigned length)
{
    for (unsigned i = 0; i < length; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        out[i] = static_cast<unsigned char>(state);
    }
    return true;
}

const LinkPlatform fakePlatform {newFakeLink, newFakeLink, fixedSequence};

}  // namespace

FakeLinkPlatform::FakeLinkPlatform() : previous(installLinkPlatform(&fakePlatform)) { state = 0x2545F491u; }

FakeLinkPlatform::~FakeLinkPlatform() { installLinkPlatform(previous); }
