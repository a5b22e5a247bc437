/*
 * Reads an Alembic archive out of an HDF5 file on demand, turning its groups and attributes into
 * objects, properties and time samplings, and its samples into raw values. Opening sets up a
 * header check over the file's own bytes, then reads the time samplings and the top object;
 * children, properties and samples wait until they are asked for. Groups and datasets are opened
 * through two helpers that pass their header to that check, so new code should use them too. The
 * calls that come in through the store hold an `Access` while they use HDF5. Sizes found in the
 * file are compared with the file's length before memory is requested for them.
 */
#include "core/alembic/hdf5_access.h"
#include "core/alembic/hdf5_headers.h"
#include "core/alembic/store.h"
#include "core/foundation/io/file_handle.h"

namespace corvane::alembic {
namespace {

using namespace hdf5;

// A `.tspc` attribute whose first value equals this marks its time sampling as acyclic.
constexpr uint32_t kAcyclic = 0xFFFFFFFF;
/// Deflate cannot shrink data further than this.
constexpr uint64_t kMaxDeflateRatio = 1032;

constexpr const char* kTooLarge = "a sample is larger than the file";

bool hasAttribute(hid_t group, const std::string& name)
{
    // HDF5 answers with a negative number on failure and 0 for absent, so `checked` comes first: a
    // failed lookup must not pass for a missing attribute.
    return checked(H5Aexists(group, name.c_str())) > 0;
}

/// Only a hard link is accepted, as other links could lead out of the file.
std::optional<haddr_t> addressOf(hid_t group, const std::string& name)
{
    // HDF5 would take a slash as a path and walk through further groups, whose links are not
    // looked at here. Without one, the name can only mean a direct member of `group`.
    require(name.find('/') == std::string::npos, "a name holds a slash");
    if (checked(H5Lexists(group, name.c_str(), H5P_DEFAULT)) == 0) return std::nullopt;
    H5L_info_t link;
    checked(H5Lget_info(group, name.c_str(), &link, H5P_DEFAULT));
    require(link.type == H5L_TYPE_HARD, "a link is not a hard link");
    // `u` is a union that holds an address only for a hard link, so the type has to be tested
    // before this is read.
    return link.u.address;
}

/// The callback of both iterations. No exception may pass through the library.
template <class Info>
herr_t collectName(hid_t, const char* name, const Info*, void* names) noexcept
{
    try {
        static_cast<std::vector<std::string>*>(names)->emplace_back(name);
        return 0;
    } catch (const std::bad_alloc&) {
        // A negative result stops the iteration and makes the iterating call itself fail, which
        // `checked` sees there; 0 goes on to the next name.
        return -1;
    }
}

/// Values are read in their stored type, so that nothing is converted: that of a half float has a wrong bias.
uint64_t numberBytes(hid_t type, hid_t space, uint64_t valueBytes, uint64_t limit)
{
    const H5T_class_t typeClass = H5Tget_class(type);
    require((typeClass == H5T_INTEGER || typeClass == H5T_FLOAT) && H5Tget_size(type) == valueBytes &&
                H5Tget_order(type) == H5T_ORDER_LE,
            "values are stored in an unexpected type");
    const uint64_t count = checked(H5Sget_simple_extent_npoints(space));
    // Dividing the limit keeps a huge count from overflowing a product. With 4-byte values and a
    // limit of 50, 50 / 4 allows 12 values, so 13 are refused; after this test the multiplication
    // below stays within the limit.
    require(count <= limit / valueBytes, kTooLarge);
    return count * valueBytes;
}

// `info` must hold at least the flags. After them come optional counts, and the time sampling last
// if the flags announce one. With sampling and all samples stored, {flags, 10, 1} gives sampling
// 1, 10 samples, and changes from sample 1 to sample 9.
void readSampleLayout(hid_t group, std::span<const uint32_t> info, PropertyNode& property)
{
    const uint32_t flags = info[0];
    // The shifts bind tighter than the masks, so each field is moved down first and then cut to 4
    // bits for the base type and 8 bits for the extent.
    property.type = {static_cast<BaseType>(flags >> kBaseTypeShift & 0xF), flags >> kExtentShift & 0xFF};
    auto counts = info.subspan(1);
    if (flags & kHasSampling) {
        require(!counts.empty(), "a property names no time sampling");
        // The sampling is taken off the end before the counts are read by position; left in place,
        // it would be mistaken for a sample count when no count is stored.
        property.timeSampling = counts.back();
        counts = counts.first(counts.size() - 1);
    }
    if (counts.empty()) {
        const std::string first = property.name + ".smp0";
        // Without a count there is one sample or none, which only the presence of the first sample
        // tells. A scalar keeps it as an attribute, an array as a linked dataset, hence the two
        // lookups.
        property.sampleCount =
            property.kind == PropertyKind::Scalar ? hasAttribute(group, first) : addressOf(group, first).has_value();
        return;
    }
    property.sampleCount = counts[0];
    // Three counts are the number of samples and the first and last that changed. When neither
    // branch applies, the two change fields keep the defaults of `PropertyNode`.
    if (counts.size() >= 3) {
        property.firstChanged = counts[1];
        property.lastChanged = counts[2];
    } else if (flags & kAllSamplesStored) {
        property.firstChanged = 1;
        property.lastChanged = property.sampleCount - 1;
    }
}

/// The location of a scalar or array property is that of its compound; a compound without a group has an empty path.
class Hdf5Store final : public Store {
public:
    ~Hdf5Store() override
    {
        // The file is closed inside the body because the members are destroyed after it, when
        // `access` is already gone.
        const Access access;
        file_.reset();
    }

    void open(const std::string& path)
    {
        const Access access;
        file_.emplace(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT));
        checked(H5Fget_filesize(*file_, &fileBytes_));
        // This has to come after the file size is known and before the first `openGroup`, which
        // uses the header check.
        startHeaderCheck(path);
        const Handle root = openGroup({0, "/"});
        require(numbers<int32_t>(root, "abc_version") == std::vector{kLayoutVersion}, "not an Alembic archive");
        readSamplings(root);
        top_ = readObject(root, {}, "ABC");
    }

    void read(const PropertyNode& property, uint32_t sample, const SampleAllocator& allocate) override
    {
        const Access access;
        const Handle compound = openGroup(property.location);
        // Sample 0 lies directly in the compound, as "P.smp0" for a property "P"; later samples
        // lie in the group "P.smpi" under names of their own. The temporary handle of that group
        // lives until `readSample` returns.
        if (sample == 0)
            readSample(compound, property.name + ".smp0", property, allocate);
        else
            readSample(openMember(compound, property.name + ".smpi"), laterSampleName(sample), property, allocate);
    }

private:
    std::vector<ObjectNode> listChildren(const Location& object) override
    {
        const Access access;
        const Handle group = openGroup(object);
        std::vector<std::string> names;
        checked(H5Literate(group, H5_INDEX_CRT_ORDER, H5_ITER_INC, nullptr, collectName<H5L_info_t>, &names));
        std::vector<ObjectNode> children;
        // The children are read after the iteration has ended, since `readObject` can throw, which
        // must not happen inside the callback. The ".prop" group holds the object's own properties
        // and is reached through `locateCompound`.
        for (const std::string& name : names)
            if (name != ".prop") children.push_back(readObject(group, object, name));
        return children;
    }

    Location locateCompound(const Location& object) override
    {
        const Access access;
        return claim(openGroup(object), object, ".prop");
    }

    std::vector<PropertyNode> listProperties(const Location& compound) override
    {
        // An empty path stands for a compound that has no group, so there is nothing to open and
        // no property to list.
        if (compound.path.empty()) return {};
        const Access access;
        const Handle group = openGroup(compound);
        std::vector<std::string> names;
        // Iterating crashes on an attribute that HDF5 cannot decode. A search in vain decodes them too, and just fails.
        hasAttribute(group, "/");
        checked(H5Aiterate2(group, H5_INDEX_CRT_ORDER, H5_ITER_INC, nullptr, collectName<H5A_info_t>, &names));

        std::vector<PropertyNode> properties;
        for (const std::string& name : names) {
            // The ".info" attribute is what makes a property exist; its metadata, and a scalar's
            // samples, are further attributes of the same group and are fetched by name.
            if (!name.ends_with(".info")) continue;
            const auto info = numbers<uint32_t>(group, name);
            require(!info.empty(), "a property has no flags");
            // The reference holds until the next `emplace_back`, so it must not be kept beyond
            // this pass of the loop.
            PropertyNode& property = properties.emplace_back();
            // Only the last dot is cut at, because names may contain dots themselves:
            // ".faceCounts.info" gives ".faceCounts".
            property.name = name.substr(0, name.rfind('.'));
            property.metadata = {text(group, property.name + ".meta")};
            property.kind = kindOfFlags(info[0]);
            if (property.kind == PropertyKind::Compound) {
                property.location = claim(group, compound, property.name);
            } else {
                property.location = compound;
                readSampleLayout(group, info, property);
            }
        }
        return properties;
    }

    /// HDF5 decodes a sample's header as it opens it, so the header is checked first.
    Handle openMember(hid_t group, const std::string& name) const
    {
        const auto address = addressOf(group, name);
        require(address.has_value(), "a sample is missing");
        headerCheck_->requireSoundHeader(*address);
        return Handle(H5Oopen(group, name.c_str(), H5P_DEFAULT));
    }

    /// Every attribute that HDF5 reads lies in a group, so each group is checked as it is opened.
    Handle openGroup(const Location& location) const
    {
        if (!file_) throw ArchiveError("the archive is not open");
        Handle group(H5Gopen2(*file_, location.path.c_str(), H5P_DEFAULT));
        H5O_info_t info;
        checked(H5Oget_info2(group, &info, H5O_INFO_BASIC));
        headerCheck_->requireSoundHeader(info.addr);
        return group;
    }

    void startHeaderCheck(const std::string& path)
    {
        // The file is opened a second time for plain reading, because the header check reads bytes
        // that HDF5 has not decoded. HDF5 counts addresses from the end of the user block, whose
        // size becomes the check's base.
        raw_ = openRegularFile(path.c_str());
        if (!raw_) throw ArchiveError("the file cannot be opened");
        const Handle creation(H5Fget_create_plist(*file_));
        hsize_t base = 0;
        std::size_t offsetBytes = 0, lengthBytes = 0;
        checked(H5Pget_userblock(creation, &base));
        checked(H5Pget_sizes(creation, &offsetBytes, &lengthBytes));
        headerCheck_.emplace(raw_.get(), fileBytes_, base, static_cast<unsigned>(offsetBytes),
                             static_cast<unsigned>(lengthBytes));
    }

    Location claim(hid_t parentGroup, const Location& parent, const std::string& name)
    {
        // A missing link is no error here and gives an empty path. Otherwise the group's address
        // goes to `claimGroup` before its path is handed out.
        const auto address = addressOf(parentGroup, name);
        if (!address) return {};
        claimGroup(*address);
        return {0, parent.path + '/' + name};
    }

    ObjectNode readObject(hid_t parentGroup, const Location& parent, const std::string& name)
    {
        ObjectNode object;
        object.name = name;
        object.location = claim(parentGroup, parent, name);
        // An object whose link is missing has an empty path, which HDF5 refuses to open, so an
        // archive without its top object fails here.
        object.metadata = {text(openGroup(object.location), ".prop.meta")};
        return object;
    }

    void readSamplings(hid_t root)
    {
        // Sampling 0 is added without looking at the file. The next index is the number found so
        // far, and the first index with neither attribute ends the list: if 1 and 2 exist and 3
        // does not, there are three samplings, and a later 4 is not seen.
        for (timeSamplings_.emplace_back();;) {
            const std::string index = std::to_string(timeSamplings_.size());
            const auto cycle = numbers<double>(root, index + ".ttpc");
            const auto perCycle = numbers<uint32_t>(root, index + ".tspc");
            if (cycle.empty() && perCycle.empty()) break;
            timeSamplings_.push_back({.cycle = cycle.empty() ? 1 : cycle[0],
                                      .times = numbers<double>(root, index + ".time"),
                                      .acyclic = !perCycle.empty() && perCycle[0] == kAcyclic});
        }
        const auto maxSamples = numbers<int64_t>(root, "abc_max_samples");
        for (std::size_t i = 0; i < std::min(maxSamples.size(), timeSamplings_.size()); ++i)
            timeSamplings_[i].maxSamples = static_cast<uint32_t>(maxSamples[i]);
    }

    void readSample(hid_t group, const std::string& name, const PropertyNode& property,
                    const SampleAllocator& allocate) const
    {
        const uint32_t valueBytes = infoOf(property.type.base).bytes;
        if (property.kind == PropertyKind::Array) {
            readDataset(openMember(group, name), valueBytes, allocate);
        } else if (property.type == DataType{BaseType::String, 1}) {
            // `text` returns an empty string for an absent attribute as well as for an empty
            // value, so absence is ruled out first.
            require(hasAttribute(group, name), "a sample is missing");
            const std::string value = text(group, name);
            // The terminating null is delivered too, so "abc" takes 4 bytes and an empty string 1.
            std::memcpy(allocate(value.size() + 1), value.c_str(), value.size() + 1);
        } else {
            readAttribute(group, name, valueBytes, allocate);
        }
    }

    void readDataset(hid_t dataset, uint32_t valueBytes, const SampleAllocator& allocate) const
    {
        const Handle space(H5Dget_space(dataset));
        if (checked(H5Sget_simple_extent_npoints(space)) == 0) {
            // The allocator is called even for an empty sample, so the caller still learns its
            // size.
            allocate(0);
            return;
        }
        const Handle type(H5Dget_type(dataset));
        const Handle creation(H5Dget_create_plist(dataset));
        // External storage and virtual datasets take their values from other files, so they are
        // refused before anything is read.
        require(H5Pget_external_count(creation) == 0 && H5Pget_layout(creation) != H5D_VIRTUAL,
                "a sample lies in another file");
        const uint64_t stored = std::min(H5Dget_storage_size(dataset), fileBytes_);
        // Filtered data may grow on reading, so 1000 stored bytes may give up to 1032000;
        // unfiltered data may give no more than it stores.
        const uint64_t limit = checked(H5Pget_nfilters(creation)) > 0 ? stored * kMaxDeflateRatio : stored;
        void* values = allocate(numberBytes(type, space, valueBytes, limit));
        checked(H5Dread(dataset, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, values));
    }

    void readAttribute(hid_t group, const std::string& name, uint32_t valueBytes, const SampleAllocator& allocate) const
    {
        const Handle attribute(H5Aopen(group, name.c_str(), H5P_DEFAULT));
        const Handle type(H5Aget_type(attribute));
        const uint64_t bytes = numberBytes(type, Handle(H5Aget_space(attribute)), valueBytes, fileBytes_);
        void* values = allocate(bytes);
        if (bytes > 0) checked(H5Aread(attribute, type, values));
    }

    /// Empty when the attribute is absent.
    template <class T>
    std::vector<T> numbers(hid_t group, const std::string& name) const
    {
        std::vector<T> values;
        if (!hasAttribute(group, name)) return values;
        // The stored width must equal that of T, so asking for `int32_t` where 8-byte integers are
        // stored throws. The byte count is a multiple of that width, which makes the division
        // exact.
        readAttribute(group, name, sizeof(T), [&](uint64_t bytes) {
            values.resize(bytes / sizeof(T));
            return values.data();
        });
        return values;
    }

    /// Empty when the attribute is absent.
    std::string text(hid_t group, const std::string& name) const
    {
        if (!hasAttribute(group, name)) return {};
        const Handle attribute(H5Aopen(group, name.c_str(), H5P_DEFAULT));
        const Handle type(H5Aget_type(attribute));
        // A variable-length string would be read as a pointer instead of characters, and more than
        // one string would overrun the buffer, which is sized for one.
        require(H5Tget_class(type) == H5T_STRING && H5Tis_variable_str(type) == 0 &&
                    H5Sget_simple_extent_npoints(Handle(H5Aget_space(attribute))) == 1,
                "a text is stored in an unexpected type");
        require(H5Tget_size(type) <= fileBytes_, kTooLarge);
        std::string value(H5Tget_size(type), '\0');
        checked(H5Aread(attribute, type, value.data()));
        // A fixed-length string may be padded with nulls or have none at all; without one, `find`
        // returns `npos` and the whole value is kept.
        return value.substr(0, value.find('\0'));
    }

    std::optional<Handle> file_;
    hsize_t fileBytes_ = 0;
    FileHandle raw_;
    // Mutable because the const methods that open groups and samples let it record the headers
    // that passed. It borrows the pointer of `raw_`, so it is declared after it and destroyed
    // before it.
    mutable std::optional<HeaderCheck> headerCheck_;
};

} // namespace

std::shared_ptr<Store> openHdf5(const std::string& path)
{
    // Opened after construction, so that the destructor closes the file when opening fails halfway.
    const auto store = std::make_shared<Hdf5Store>();
    store->open(path);
    return store;
}

} // namespace corvane::alembic
