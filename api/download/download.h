// Device file downloads: a fetcher moves one device file into a download
// sink. Sinks keep the bytes in memory, write them to a file, or unpack a
// gzip stream into a file on the fly. Fetchers speak either the small
// request/reply protocol of link channel 2 or the device's file service.
//
// Everything a fetcher or a sink receives comes from the device: lengths and
// counts are checked against what was asked for, and a gzip file counts only
// once its stream has ended and its trailer (CRC-32, size) matches.
#pragma once

#include <stdint.h>

#include <zlib.h>

#include "api/connection/handler.h"
#include "api/connection/deviceservices.h"
#include "core/base.h"
#include "core/listener.h"
#include "core/string.h"
#include "core/vector.h"

class Connection;
class Handler;

// Error texts, also shown to the user.
constexpr char kWriteFailed[] = "could not write to disk";
constexpr char kBadFileFormat[] = "bad file format";
constexpr char kDecompressorFailed[] = "decompressor failed";
constexpr char kCorruptedGzip[] = "corrupted gzip";
constexpr char kCorruptedData[] = "corrupted data";
constexpr char kCouldNotFetch[] = "could not fetch ";
constexpr char kFileTooLarge[] = "file too large";
constexpr char kExpandsTooFar[] = "gzip expands too far";

// Receives the bytes of one download. write() answers an error text, empty on
// success; a write of length 0 ends the download (and may still fail: a gzip
// file that stopped early).
class DownloadSink : public virtual IBase {
public:
    virtual string write(unsigned char const* data, unsigned length) = 0;
    // Bytes accepted so far, for progress.
    virtual uint64_t bytesReceived() = 0;
    // True when the sink could open its target.
    virtual bool open(string const& path) = 0;
};

// Small files (the descriptor list, a label file), held whole: bounded like
// the files on disk.
class MemorySink : public DownloadSink {
public:
    static constexpr size_t kLimit = size_t(16) << 20;

    string write(unsigned char const* data, unsigned length) override;
    uint64_t bytesReceived() override { return bytes.size(); }
    bool open(string const& path) override { return false; }

    vector<unsigned char> bytes;
};

// Files on disk are bounded, so that a small packed file from the device
// cannot fill the disk: descriptions are a few megabytes. The sink keeps the
// CRC-32 of the bytes it wrote, so that what lands on disk can be checked
// against what was announced.
class FileSink : public DownloadSink {
public:
    static constexpr uint64_t kDefaultLimit = uint64_t(256) << 20;

    FileSink() = default;
    ~FileSink() override;
    FileSink(FileSink const&) = delete;
    FileSink& operator=(FileSink const&) = delete;

    string write(unsigned char const* data, unsigned length) override;
    uint64_t bytesReceived() override { return count; }
    bool open(string const& path) override;
    // Bytes the file may hold at most.
    void setLimit(uint64_t bytes) { limit = bytes; }
    uint64_t bytesWritten() const { return count; }
    // The CRC-32 of the bytes written so far.
    uint32_t writtenCrc() const { return crc; }
    // The CRC-32 of the bytes the device sent: those written, or for a packed
    // file the packed bytes.
    virtual uint32_t receivedCrc() const { return crc; }

protected:
    // All n bytes to the file, else kWriteFailed (kFileTooLarge past the limit).
    string put(unsigned char const* data, unsigned n);
    void close();

    int file = -1;
    uint64_t count = 0;  // bytes written to the file
    uint32_t crc = 0;    // of those bytes
    uint64_t limit = kDefaultLimit;
};

// Unpacks a gzip file (RFC 1952) as it arrives. The header may come in
// pieces (bounded by kMaxHeader); a file ends with its trailer: anything
// after it (another member, padding) is ignored, and counts neither in the
// file nor in the crc of the packed bytes, but all the device sends stays
// within the file's limit. Deflate packs up to about 1000:1; text packs
// some 3-15:1, so a stream that unpacks to more than kMaxExpansion times what
// arrived (past kExpansionSlack) is a bomb, not a description.
class GzipFileSink : public FileSink {
public:
    static constexpr unsigned kMaxHeader = 65536 + 1024;
    static constexpr unsigned kOutputBlock = 8192;
    static constexpr uint64_t kMaxExpansion = 100;
    static constexpr uint64_t kExpansionSlack = uint64_t(1) << 20;

    GzipFileSink();
    ~GzipFileSink() override;

    string write(unsigned char const* data, unsigned length) override;
    // Compressed bytes received.
    uint64_t bytesReceived() override { return received; }
    // The CRC-32 of the packed file: its bytes up to the end of its trailer.
    uint32_t receivedCrc() const override { return packedCrc; }
    // The stream has ended and its trailer was checked.
    bool finished() const { return phase == Done; }

private:
    enum Phase { Header, Body, Trailer, Done, Failed };
    string fail(char const* why);
    // The buffered header's length; 0 while incomplete, -1 when it is not
    // a gzip header, -2 when its check fails.
    int headerLength() const;
    // past: set to the number of bytes at the end of data after the trailer.
    string inflateInput(unsigned char const* data, unsigned length, unsigned& past);

    z_stream stream;
    bool streamOpen = false;
    Phase phase = Header;
    vector<unsigned char> pending;  // header or trailer bytes seen so far
    uint64_t received = 0;
    uint32_t packedCrc = 0;  // of the bytes up to the end of the trailer
};

// Fetches one device file at a time into a sink; the listener is invoked
// after every step. isDone once the sink is dropped (finished, failed or
// cancelled).
class FileFetcher : public virtual IBase {
public:
    virtual void stop() = 0;
    virtual void fetch(DownloadSink* sink, string const& name, bool gz, EventListener* listener) = 0;
    virtual void cancel(DownloadSink* sink) = 0;
    virtual bool isDone() { return sink.get() == nullptr; }
    bool hasError() const { return !error.empty(); }
    string errorText() const { return error; }
    // The device's error code of the last failure, -1 when none.
    int errorCode() const { return code; }
    DownloadSink* currentSink() const { return sink.get(); }

protected:
    // Drops the sink and keeps why, then tells the listener.
    void failed(string const& why, int errorCode);
    void notify();

    Reference<DownloadSink> sink;
    Reference<EventListener> listener;
    string error;
    int code = -1;
};

// Link channel 2: an 18-byte request [name cut at 11, zero-padded][0]
// [0xFFED big-endian][offset big-endian] is answered by an 18-byte header
// (byte 11 kind: 1 data, 2 error; bytes 12-13 the data count) and the data,
// longer replies continuing in continuation frames. A data reply of count 0
// ends the file.
class LinkFileFetcher : public FileFetcher {
public:
    static constexpr unsigned kRequestSize = 18;
    static constexpr unsigned kNameField = 11;

    explicit LinkFileFetcher(Connection* link);
    ~LinkFileFetcher() override;

    void stop() override;
    void fetch(DownloadSink* sink, string const& name, bool gz, EventListener* listener) override;
    void cancel(DownloadSink* sink) override;

    // The request for name at offset.
    static void makeRequest(string const& name, uint32_t offset, unsigned char out[kRequestSize]);
    // Link channel 2 data.
    void onData(unsigned channel, unsigned char const* data, unsigned length);

private:
    class Channel;
    void sendRequest();

    Reference<Connection> link;
    Channel* channel;
    string name;
    uint32_t received = 0;
    uint32_t expected = 0;
    bool inReply = false;
    // Bytes of a reply whose sink gave up that are still on their way: the
    // device sends them all, and they belong to no later fetch.
    uint32_t abandoned = 0;
};

// The device's file service at [2, 2]: command 7 opens the file (string 1,
// the name with ".gz" for compressed fetches), command 4 reads up to 32768
// bytes of it (raw 3; bool 4 marks the end), command 5 drops the transfer.
class FileServiceFetcher : public FileFetcher {
public:
    static constexpr unsigned kReadSize = 32768;

    // handler: where requests leave from; null takes the global handler.
    explicit FileServiceFetcher(Handler* handler = nullptr);
    ~FileServiceFetcher() override;

    void stop() override { cancel(nullptr); }
    void fetch(DownloadSink* sink, string const& name, bool gz, EventListener* listener) override;
    void cancel(DownloadSink* sink) override;

private:
    void onOpened(IEvent* event);
    void onRead(IEvent* event);
    // A device error ends the fetch with its text and number: true when it did.
    bool endedByError(zq::message const& reply);
    void read();

    Reference<Handler> handler;
    int64_t transfer = -1;
    Reference<EventListener> openReply;
    Reference<EventListener> readReply;
};
