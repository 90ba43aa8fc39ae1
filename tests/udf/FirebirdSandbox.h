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

// A root folder with the system's engine, messages and character sets but
// without its configuration; the caller writes firebird.conf.
inline fs::path MakeFirebirdRootFolder(const fs::path& root, const fs::path& systemRoot)
{
    fs::create_directories(root / "lib");
    for (const char* name : {"plugins", "firebird.msg", "plugins.conf"})
        fs::create_symlink(systemRoot / name, root / name);
    fs::create_symlink(fs::canonical(systemRoot / "lib" / "libib_util.so"), root / "lib" / "libib_util.so");
    fs::copy(systemRoot / "intl", root / "intl", fs::copy_options::recursive);
    return root;
}

inline fs::path MakePrivateFirebirdRoot(const fs::path& root, const fs::path& systemRoot, const fs::path& udfLibrary)
{
    MakeFirebirdRootFolder(root, systemRoot);
    fs::create_directories(root / "UDF");
    fs::copy_file(udfLibrary, root / "UDF" / udfLibrary.filename());
    std::ofstream(root / "firebird.conf") << "UdfAccess = Restrict " << (root / "UDF").string() << "\n";
    return root;
}

// The statements of an SQL script file: comments dropped, cut at ";".
inline std::vector<std::string> SplitScript(const std::string& text)
{
    std::vector<std::string> statements;
    std::string current;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "/*") == 0) {
            size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 1;
        } else if (text.compare(i, 2, "--") == 0) {
            size_t end = text.find('\n', i);
            i = end == std::string::npos ? text.size() : end;
        } else if (text[i] == ';') {
            statements.push_back(current);
            current.clear();
        } else {
            current += text[i];
        }
    }
    statements.push_back(current);
    std::vector<std::string> kept;
    for (auto& statement : statements) {
        size_t first = statement.find_first_not_of(" \t\r\n");
        if (first != std::string::npos)
            kept.push_back(statement.substr(first, statement.find_last_not_of(" \t\r\n") - first + 1));
    }
    return kept;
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

    enum class Open { Attach, Create };

    FirebirdClient(const fs::path& root, const std::string& database, Open open = Open::Attach)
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
        Guard([&](Firebird::ThrowStatusWrapper& st) {
            Firebird::IProvider* provider = master_->getDispatcher();
            attachment_ = open == Open::Create ? provider->createDatabase(&st, database.c_str(), 0, nullptr)
                                               : provider->attachDatabase(&st, database.c_str(), 0, nullptr);
            provider->release();
        }, database);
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

    // Runs the statements of a script, each in its own committed transaction.
    void RunScript(const std::string& text)
    {
        for (const auto& sql : SplitScript(text)) {
            if (sql != "COMMIT" && sql != "commit")
                Execute(sql);
        }
    }

    // Runs one statement in its own committed transaction.
    void Execute(const std::string& sql)
    {
        Guard([&](Firebird::ThrowStatusWrapper& st) {
            Firebird::ITransaction* tra = attachment_->startTransaction(&st, 0, nullptr);
            attachment_->execute(&st, tra, 0, sql.c_str(), 3, nullptr, nullptr, nullptr, nullptr);
            tra->commit(&st);
        }, sql);
    }

    // The first column of every row, converted to text by the engine.
    std::vector<Row> Query(const std::string& sql)
    {
        std::vector<Row> rows;
        Guard([&](Firebird::ThrowStatusWrapper& st) {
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
        }, sql);
        return rows;
    }

private:
    // Turns the client's exceptions into readable ones naming what failed.
    template <typename Body>
    void Guard(Body body, const std::string& what)
    {
        Firebird::ThrowStatusWrapper st(status_);
        try {
            body(st);
        } catch (const Firebird::FbException& e) {
            char text[1024];
            master_->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
            throw std::runtime_error(what + ": " + text);
        }
    }

    void* library_ = nullptr;
    Firebird::IMaster* master_ = nullptr;
    Firebird::IStatus* status_ = nullptr;
    Firebird::IAttachment* attachment_ = nullptr;
};

}
