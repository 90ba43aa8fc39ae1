/*
 * Runs Firebird backups and restores through the services interface. ServiceTargetOf splits a
 * database name into a service manager and a path. Backup and Restore then attach a
 * TServiceAttachment, build a start block with TBuilder, start the service and poll it with Query
 * until the answer carries nothing more. For a local target the engine reads or writes the file
 * itself and only its output lines are drained. For a remote target the backup arrives as
 * standard-output clusters written to a local file, and a restore feeds the file back in
 * standard-input clusters sized to what the server asks for. Every client call's status goes
 * through Check, which turns errors into EDatabaseError.
 */
#include "script/FbServices.h"

#include <firebird/Interface.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace krk {

using namespace Firebird;

namespace {

IMaster* Master()
{
    // This function-local static is initialised once, even with concurrent callers, and every
    // helper shares it.
    static IMaster* master = fb_get_master_interface();
    return master;
}

struct TStatus {
    TStatus() : wrapper(Master()->getStatus()) {}
    ~TStatus() { wrapper.dispose(); }
    TStatus(const TStatus&) = delete;
    TStatus& operator=(const TStatus&) = delete;
    CheckStatusWrapper wrapper;
};

void Check(CheckStatusWrapper& st)
{
    if (st.getState() & IStatus::STATE_ERRORS) {
        const intptr_t* errors = st.getErrors();
        // The third argument is the first GDS code when the vector opens with isc_arg_gds, and 0
        // otherwise.
        throw EDatabaseError(FbErrorText(errors), isc_sqlcode(errors), errors[0] == isc_arg_gds ? errors[1] : 0);
    }
}

struct TBuilder {
    TBuilder(CheckStatusWrapper& st, unsigned kind) : st_(st)
    {
        // kind selects the block type, SPB_ATTACH or SPB_START, and the builder starts from an
        // empty buffer (nullptr, 0).
        builder = Master()->getUtilInterface()->getXpbBuilder(&st, kind, nullptr, 0);
        Check(st);
    }
    ~TBuilder() { builder->dispose(); }
    TBuilder(const TBuilder&) = delete;
    TBuilder& operator=(const TBuilder&) = delete;
    void String(unsigned char tag, const std::string& value)
    {
        builder->insertString(&st_, tag, value.c_str());
        Check(st_);
    }
    void Tag(unsigned char tag)
    {
        builder->insertTag(&st_, tag);
        Check(st_);
    }
    void Int(unsigned char tag, int value)
    {
        builder->insertInt(&st_, tag, value);
        Check(st_);
    }
    unsigned Length() { return builder->getBufferLength(&st_); }
    const unsigned char* Buffer() { return builder->getBuffer(&st_); }

    IXpbBuilder* builder;

private:
    CheckStatusWrapper& st_;
};

unsigned Read16(const unsigned char* p)
{
    // This reads a little-endian value: bytes 0x34 0x12 give 0x1234.
    return p[0] | (p[1] << 8);
}

unsigned Read32(const unsigned char* p)
{
    // p[3] is cast so that shifting into the top bit stays unsigned: bytes 00 00 00 80 give
    // 0x80000000.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned>(p[3]) << 24);
}

// One attachment to a service manager, detached when it goes.
class TServiceAttachment {
public:
    TServiceAttachment(const std::string& manager, const TFbLogin& login)
    {
        TBuilder spb(st_.wrapper, IXpbBuilder::SPB_ATTACH);
        // An empty user or password is left out of the attach block entirely rather than sent as
        // an empty string.
        if (!login.User.empty())
            spb.String(isc_spb_user_name, login.User);
        if (!login.Password.empty())
            spb.String(isc_spb_password, login.Password);
        service_ = Master()->getDispatcher()->attachServiceManager(&st_.wrapper, manager.c_str(), spb.Length(),
                                                                    spb.Buffer());
        Check(st_.wrapper);
    }
    ~TServiceAttachment()
    {
        if (!service_)
            return;
        service_->detach(&st_.wrapper);
        // This releases the interface only when detach reports an error.
        if (st_.wrapper.getState() & IStatus::STATE_ERRORS)
            service_->release();
    }
    TServiceAttachment(const TServiceAttachment&) = delete;
    TServiceAttachment& operator=(const TServiceAttachment&) = delete;

    void Start(TBuilder& spb)
    {
        service_->start(&st_.wrapper, spb.Length(), spb.Buffer());
        Check(st_.wrapper);
    }

    // One query; the answer's clusters are handed to onItem (tag, data,
    // length); returns false once the answer holds nothing of the running
    // service any more.
    template <typename F>
    void Query(const std::vector<unsigned char>& send, const std::vector<unsigned char>& receive,
               std::vector<unsigned char>& buffer, F onItem)
    {
        // An empty send block is passed as a null pointer with length 0.
        service_->query(&st_.wrapper, static_cast<unsigned>(send.size()), send.empty() ? nullptr : send.data(),
                        static_cast<unsigned>(receive.size()), receive.data(), static_cast<unsigned>(buffer.size()),
                        buffer.data());
        Check(st_.wrapper);
        const unsigned char* p = buffer.data();
        const unsigned char* end = p + buffer.size();
        // Clusters are walked until isc_info_end or the end of the buffer, and a cluster whose
        // header is cut short stops the walk.
        while (p < end && *p != isc_info_end) {
            const unsigned char tag = *p++;
            if (tag == isc_info_svc_stdin) {
                if (end - p < 4)
                    break;
                // A stdin cluster has no data, only a 4-byte count of the bytes the server wants.
                // onItem receives that count as its length, and the pointer it gets is not meant
                // to be read as data.
                onItem(tag, p, Read32(p));
                p += 4;
            } else if (tag == isc_info_svc_line || tag == isc_info_svc_to_eof) {
                if (end - p < 2)
                    break;
                // A line or to-eof cluster is a 2-byte length followed by the data: 05 00 'h' 'e'
                // 'l' 'l' 'o' yields "hello".
                const unsigned length = Read16(p);
                p += 2;
                // A length that runs past the buffer throws instead of reading beyond it.
                if (length > static_cast<unsigned>(end - p))
                    throw EDatabaseError("Service answer longer than its buffer");
                onItem(tag, p, length);
                p += length;
            } else
                onItem(tag, p, 0); // isc_info_truncated, isc_info_data_not_ready, isc_info_svc_timeout
        }
    }

private:
    TStatus st_;
    IService* service_ = nullptr;
};

// This size is shared by every answer buffer the queries fill.
constexpr std::size_t kAnswerSize = 64 * 1024 - 64;

// The service's output line by line until it ends.
void DrainLines(TServiceAttachment& service, const std::function<void(const std::string&)>& onLine)
{
    std::vector<unsigned char> buffer(kAnswerSize);
    for (;;) {
        bool more = false;
        service.Query({}, {isc_info_svc_line}, buffer, [&](unsigned char tag, const unsigned char* data, unsigned n) {
            // An empty line cluster without a truncated or not-ready cluster leaves more false,
            // which ends the drain.
            if (tag == isc_info_svc_line && n > 0) {
                more = true;
                if (onLine)
                    onLine(std::string(reinterpret_cast<const char*>(data), n));
            } else if (tag == isc_info_truncated || tag == isc_info_data_not_ready)
                more = true;
        });
        if (!more)
            return;
    }
}

// A local backup or restore: the engine reads and writes the file itself,
// and the service only reports its lines.
void RunOnLocalFile(TServiceAttachment& service, TBuilder& spb, const std::string& file, bool verbose,
                    const std::function<void(const std::string&)>& onLine)
{
    // The backup file and the verbose flag go after whatever options the caller already put into
    // spb.
    spb.String(isc_spb_bkp_file, file);
    if (verbose)
        spb.Tag(isc_spb_verbose);
    service.Start(spb);
    DrainLines(service, onLine);
}

struct TFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using TFile = std::unique_ptr<std::FILE, TFileCloser>;

TFile OpenFile(const std::string& name, const char* mode)
{
    // TFile closes the stream on every path, including when an exception is thrown.
    TFile f(std::fopen(name.c_str(), mode));
    if (!f)
        throw EDatabaseError("Cannot open " + name + ": " + std::strerror(errno));
    return f;
}

} // namespace

TFbServiceTarget ServiceTargetOf(const std::string& databaseName)
{
    TFbServiceTarget t;
    const std::size_t colon = databaseName.find(':');
    // A prefix that is a path (or a drive letter) is no server.
    const bool local = colon == std::string::npos || colon <= 1 || databaseName[0] == '/' ||
                       databaseName[0] == '.' || databaseName.substr(0, colon).find('\\') != std::string::npos;
    if (local) {
        t.Manager = "service_mgr";
        t.Path = databaseName;
        return t;
    }
    t.Remote = true;
    t.Manager = databaseName.substr(0, colon + 1) + "service_mgr";
    t.Path = databaseName.substr(colon + 1);
    return t;
}

std::string WithPath(const TFbServiceTarget& target, const std::string& path)
{
    if (!target.Remote)
        return path;
    // This strips the trailing "service_mgr" and keeps the server prefix: manager
    // "srv/3050:service_mgr" with path "/d/y.fdb" gives "srv/3050:/d/y.fdb".
    return target.Manager.substr(0, target.Manager.size() - std::strlen("service_mgr")) + path;
}

void TFbServices::Backup(const std::string& database, const std::string& backupFile, const TFbLogin& login)
{
    const TFbServiceTarget target = ServiceTargetOf(database);
    TServiceAttachment service(target.Manager, login);
    // The start block has its own status, separate from the one the attachment keeps for its
    // calls.
    TStatus st;
    TBuilder spb(st.wrapper, IXpbBuilder::SPB_START);
    spb.Tag(isc_action_svc_backup);
    spb.String(isc_spb_dbname, target.Path);
    // Collecting garbage would write to the database being copied.
    spb.Int(isc_spb_options, isc_spb_bkp_no_garbage_collect);
    if (!target.Remote) {
        RunOnLocalFile(service, spb, backupFile, Verbose, OnLine);
        return;
    }
    // The server's standard output is the backup itself.
    spb.String(isc_spb_bkp_file, "stdout");
    service.Start(spb);
    // The local file is created only after the server has accepted the start, so a refused start
    // leaves no file behind.
    TFile out = OpenFile(backupFile, "wb");
    std::vector<unsigned char> buffer(kAnswerSize);
    for (;;) {
        bool more = false;
        service.Query({}, {isc_info_svc_to_eof}, buffer, [&](unsigned char tag, const unsigned char* data, unsigned n) {
            if (tag == isc_info_svc_to_eof && n > 0) {
                more = true;
                // A short write throws out of the lambda and out of Query, and TFile closes the
                // partial file.
                if (std::fwrite(data, 1, n, out.get()) != n)
                    throw EDatabaseError("Cannot write " + backupFile + ": " + std::strerror(errno));
            } else if (tag == isc_info_truncated || tag == isc_info_data_not_ready)
                more = true;
        });
        if (!more)
            break;
    }
    // This checks the flush, because the close in TFileCloser discards its result.
    if (std::fflush(out.get()) != 0)
        throw EDatabaseError("Cannot write " + backupFile + ": " + std::strerror(errno));
}

void TFbServices::Restore(const std::string& backupFile, const std::string& database, const TFbLogin& login)
{
    const TFbServiceTarget target = ServiceTargetOf(database);
    TServiceAttachment service(target.Manager, login);
    TStatus st;
    TBuilder spb(st.wrapper, IXpbBuilder::SPB_START);
    spb.Tag(isc_action_svc_restore);
    spb.String(isc_spb_dbname, target.Path);
    // isc_spb_res_create makes a new database and does not ask to replace an existing file.
    spb.Int(isc_spb_options, isc_spb_res_create);
    if (!target.Remote) {
        RunOnLocalFile(service, spb, backupFile, Verbose, OnLine);
        return;
    }
    // The server asks for the backup's bytes through its standard input.
    spb.String(isc_spb_bkp_file, "stdin");
    // On the remote path the verbose tag is added here, because RunOnLocalFile is not used there.
    if (Verbose)
        spb.Tag(isc_spb_verbose);
    service.Start(spb);
    TFile in = OpenFile(backupFile, "rb");
    std::vector<unsigned char> buffer(kAnswerSize);
    std::vector<unsigned char> send;
    std::vector<char> chunk;
    for (;;) {
        bool more = false;
        // wanted is reset on each round, so a stdin request is answered only in the query right
        // after the one that carried it.
        unsigned wanted = 0;
        service.Query(send, {isc_info_svc_stdin, isc_info_svc_line}, buffer,
                      [&](unsigned char tag, const unsigned char* data, unsigned n) {
                          if (tag == isc_info_svc_stdin) {
                              wanted = n;
                              if (n > 0)
                                  more = true;
                          } else if (tag == isc_info_svc_line && n > 0) {
                              more = true;
                              if (OnLine)
                                  OnLine(std::string(reinterpret_cast<const char*>(data), n));
                          } else if (tag == isc_info_truncated || tag == isc_info_data_not_ready)
                              more = true;
                      });
        // send is cleared on every round, so a block of file data goes out exactly once, with the
        // next query.
        send.clear();
        if (wanted > 0) {
            // One cluster carries at most 64 KiB less its header.
            const std::size_t limit = std::min<std::size_t>(wanted, 65535 - 8);
            chunk.resize(limit);
            const std::size_t got = std::fread(chunk.data(), 1, limit, in.get());
            if (std::ferror(in.get()))
                throw EDatabaseError("Cannot read " + backupFile + ": " + std::strerror(errno));
            // The reply cluster is built as the tag, a 2-byte little-endian length, the data and
            // then isc_info_end. At end of file got is 0 and a zero-length cluster is still sent.
            send.push_back(isc_info_svc_line);
            send.push_back(static_cast<unsigned char>(got & 0xFF));
            send.push_back(static_cast<unsigned char>(got >> 8));
            send.insert(send.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
            send.push_back(isc_info_end);
        }
        // The loop stops only when a round has no stdin request, no line and no truncated or
        // not-ready marker.
        if (!more)
            break;
    }
}

} // namespace krk
