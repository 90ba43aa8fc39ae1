/*
 * Opens the UDF library with dlopen and looks up each export by its upper-case name, so that tests
 * can call them as plain function pointers. The object owns the handle and closes it when
 * destroyed. Copying is deleted because two copies would both close the same handle. Take turns a
 * returned string into std::string and frees it.
 */
#pragma once

#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace krk::test {

// The library's seven entry points, looked up by name as the server does.
struct OrvUdfLibrary
{
    using StringFn1 = char* (*)(const char*);
    using StringFn3 = char* (*)(const char*, const char*, const char*);
    using CopyFn = char* (*)(const char*, const int32_t*, const int32_t*);
    using LengthFn = int32_t (*)(const char*);
    using PosFn = int32_t (*)(const char*, const char*);
    using RandomFn = int32_t (*)(const int32_t*);

    void* handle = nullptr;
    StringFn1 win2iso = nullptr;
    StringFn1 iso2win = nullptr;
    StringFn3 changestring = nullptr;
    CopyFn copystring = nullptr;
    LengthFn lengthstring = nullptr;
    PosFn posstring = nullptr;
    RandomFn random = nullptr;

    // RTLD_NOW resolves every symbol at load, so a library with an unresolved dependency fails
    // here rather than at the first call.
    explicit OrvUdfLibrary(const std::string& path)
    {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            throw std::runtime_error(dlerror());
        win2iso = Find<StringFn1>("WIN2ISO");
        iso2win = Find<StringFn1>("ISO2WIN");
        changestring = Find<StringFn3>("CHANGESTRING");
        copystring = Find<CopyFn>("COPYSTRING");
        lengthstring = Find<LengthFn>("LENGTHSTRING");
        posstring = Find<PosFn>("POSSTRING");
        random = Find<RandomFn>("RANDOM");
    }
    ~OrvUdfLibrary() { dlclose(handle); }
    OrvUdfLibrary(const OrvUdfLibrary&) = delete;
    OrvUdfLibrary& operator=(const OrvUdfLibrary&) = delete;

    // Takes ownership of a string result; no engine is loaded in the calling
    // process, so ib_util hands out plain malloc memory.
    static std::optional<std::string> Take(char* result)
    {
        // A null pointer becomes nullopt, which the tests compare against the cases where a
        // function must return no string.
        if (!result)
            return std::nullopt;
        // The text is copied out before the buffer is freed.
        std::string text(result);
        std::free(result);
        return text;
    }

private:
    template <typename Fn>
    Fn Find(const char* name)
    {
        void* symbol = dlsym(handle, name);
        // A missing export throws, so construction fails instead of leaving a null pointer for a
        // later call.
        if (!symbol)
            throw std::runtime_error(std::string("missing export ") + name);
        return reinterpret_cast<Fn>(symbol);
    }
};

}
