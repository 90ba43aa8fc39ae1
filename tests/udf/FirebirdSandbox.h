#pragma once

// An embedded Firebird engine that may load external functions, without
// touching the system's configuration: a private root folder whose
// firebird.conf allows its own UDF folder, everything else borrowed from the
// system's root. intl is a copy: through a link the engine finds no character
// set but NONE.

#include <firebird/Interface.h>

#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace krk::test {

namespace fs = std::filesystem;

inline fs::path MakePrivateFirebirdRoot(const fs::path& root, const fs::path& systemRoot, const fs::path& udfLibrary)
{
    fs::create_directories(root / "UDF");
    fs::create_directories(root / "lib");
    for (const char* name : {"plugins", "firebird.msg", "plugins.conf"})
        fs::create_symlink(systemRoot / name, root / name);
    fs::create_symlink(fs::canonical(systemRoot / "lib" / "libib_util.so"), root / "lib" / "libib_util.so");
    fs::copy(systemRoot / "intl", root / "intl", fs::copy_options::recursive);
    fs::copy_file(udfLibrary, root / "UDF" / udfLibrary.filename());
    std::ofstream(root / "firebird.conf") << "UdfAccess = Restrict " << (root / "UDF").string() << "\n";
    return root;
}

// Runs an isql script inside the private root; returns isql's output.
inline std::string RunIsql(const fs::path& root, const std::string& script)
{
    fs::path input = root / "script.sql";
    fs::path output = root / "isql.out";
    std::ofstream(input, std::ios::binary) << script;
    std::string command = "FIREBIRD='" + root.string() + "' isql-fb -q -i '" + input.string() + "' >'"
        + output.string() + "' 2>&1";
    int rc = std::system(command.c_str());
    std::ifstream in(output, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (rc != 0)
        throw std::runtime_error("isql failed: " + text);
    return text;
}

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The client library is opened only here, after FIREBIRD points at the private
// root: it reads its configuration once, when first used.
class FirebirdClient
{
public:
    using Row = std::optional<std::string>;

    FirebirdClient(const fs::path& root, const std::string& database)
    {
        setenv("FIREBIRD", root.c_str(), 1);
        library_ = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library_)
            throw std::runtime_error(dlerror());
        auto getMaster = reinterpret_cast<Firebird::IMaster* (*)()>(dlsym(library_, "fb_get_master_interface"));
        if (!getMaster)
            throw std::runtime_error("no fb_get_master_interface");
        master_ = getMaster();
        status_ = master_->getStatus();
        Firebird::ThrowStatusWrapper st(status_);
        attachment_ = master_->getDispatcher()->attachDatabase(&st, database.c_str(), 0, nullptr);
    }

    ~FirebirdClient()
    {
        if (attachment_) {
            Firebird::ThrowStatusWrapper st(status_);
            try {
                attachment_->detach(&st);
            } catch (const Firebird::FbException&) {
                attachment_->release();
            }
        }
        status_->dispose();
    }

    // The first column of every row, converted to text by the engine.
    std::vector<Row> Query(const std::string& sql)
    {
        Firebird::ThrowStatusWrapper st(status_);
        try {
            Firebird::ITransaction* tra = attachment_->startTransaction(&st, 0, nullptr);
            Firebird::IStatement* stmt = attachment_->prepare(&st, tra, 0, sql.c_str(), 3,
                Firebird::IStatement::PREPARE_PREFETCH_METADATA);
            Firebird::IMessageMetadata* described = stmt->getOutputMetadata(&st);
            Firebird::IMetadataBuilder* builder = described->getBuilder(&st);
            builder->truncate(&st, 1);
            builder->setType(&st, 0, SQL_VARYING + 1);
            builder->setLength(&st, 0, 32765);
            builder->setCharSet(&st, 0, 0);
            Firebird::IMessageMetadata* meta = builder->getMetadata(&st);
            builder->release();
            described->release();

            std::vector<unsigned char> buffer(meta->getMessageLength(&st));
            unsigned offset = meta->getOffset(&st, 0);
            unsigned nullOffset = meta->getNullOffset(&st, 0);
            Firebird::IResultSet* cursor = stmt->openCursor(&st, tra, nullptr, nullptr, meta, 0);
            std::vector<Row> rows;
            while (cursor->fetchNext(&st, buffer.data()) == Firebird::IStatus::RESULT_OK) {
                if (*reinterpret_cast<int16_t*>(&buffer[nullOffset])) {
                    rows.emplace_back();
                    continue;
                }
                uint16_t length = *reinterpret_cast<uint16_t*>(&buffer[offset]);
                rows.emplace_back(std::string(reinterpret_cast<char*>(&buffer[offset + 2]), length));
            }
            cursor->close(&st);
            meta->release();
            stmt->free(&st);
            tra->commit(&st);
            return rows;
        } catch (const Firebird::FbException& e) {
            char text[1024];
            master_->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
            throw std::runtime_error(sql + ": " + text);
        }
    }

private:
    void* library_ = nullptr;
    Firebird::IMaster* master_ = nullptr;
    Firebird::IStatus* status_ = nullptr;
    Firebird::IAttachment* attachment_ = nullptr;
};

}
