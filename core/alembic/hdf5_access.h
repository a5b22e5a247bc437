#pragma once

// What the HDF5 reader and writer share. Only their two source files include it.

#include "core/alembic/archive_types.h"
#include "core/foundation/text/numbers.h"

#include <dlfcn.h>
#include <hdf5.h>

#include <mutex>
#include <utility>

namespace corvane::alembic::hdf5 {

constexpr std::int32_t kLayoutVersion = -8;

/// In the first word of a property's ".info" attribute.
constexpr std::uint32_t kBaseTypeShift = 2;
constexpr std::uint32_t kHasSampling = 1 << 6;
constexpr std::uint32_t kAllSamplesStored = 1 << 7;
constexpr std::uint32_t kExtentShift = 8;

/// The name of a sample other than the first in its property's ".smpi" group.
inline std::string laterSampleName(std::uint32_t sample)
{
    return formatText("%04u", sample);
}

/// HDF5 leaks what it had read of a damaged header, and complains of that as the process ends unless its printing is
/// off by then. A static of this type, made after the library has started, goes before the library does.
struct QuietShutdown {
    ~QuietShutdown() { H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr); }
};

/// Passes a result of HDF5 on, and throws for a negative one.
template <class T>
T checked(T result)
{
    if (result >= 0) return result;
    static const QuietShutdown quietShutdown;
    throw ArchiveError("an HDF5 operation failed");
}

/// Keeps the plug-in, and HDF5 with it, loaded until the process ends. Unloading it would run `QuietShutdown` while the
/// host may still use HDF5, or take away the code that HDF5 runs at the end of every thread that has used it.
inline void stayLoaded()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Dl_info module;
        if (dladdr(&once, &module) != 0) dlopen(module.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    });
}

/// Must surround every use of HDF5, which need not be built for threads. It silences the library's error printing and
/// gives the host its own handler back afterwards.
class Access {
public:
    Access() : lock_(mutex_)
    {
        stayLoaded();
        // Asking fails when the host has set its handler through the older interface.
        unsigned current = 1;
        H5Eauto_is_v2(H5E_DEFAULT, &current);
        olderInterface_ = current == 0;
        if (olderInterface_)
            H5Eget_auto1(&olderHandler_, &handlerData_);
        else
            H5Eget_auto2(H5E_DEFAULT, &handler_, &handlerData_);
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    }

    ~Access()
    {
        H5Eclear2(H5E_DEFAULT);
        if (olderInterface_)
            H5Eset_auto1(olderHandler_, handlerData_);
        else
            H5Eset_auto2(H5E_DEFAULT, handler_, handlerData_);
    }

private:
    static inline std::recursive_mutex mutex_;
    std::lock_guard<std::recursive_mutex> lock_;
    bool olderInterface_ = false;
    H5E_auto1_t olderHandler_ = nullptr;
    H5E_auto2_t handler_ = nullptr;
    void* handlerData_ = nullptr;
};

/// Owns an identifier of any kind; an invalid one throws.
class Handle {
public:
    explicit Handle(hid_t id) : id_(checked(id)) {}
    Handle(Handle&& other) noexcept : id_(std::exchange(other.id_, H5I_INVALID_HID)) {}
    ~Handle()
    {
        if (id_ >= 0) H5Idec_ref(id_);
    }

    operator hid_t() const { return id_; }

private:
    hid_t id_;
};

} // namespace corvane::alembic::hdf5
