/*
 * Reads an archive through handles that share its store and point at nodes inside it. `Archive`
 * chooses the back end, `Object` follows instances to their source before showing any contents,
 * and `Property` settles the sample index and checks sizes before bytes are stored.
 */
#include "core/alembic/archive.h"

#include "core/alembic/store.h"
#include "core/foundation/io/file_handle.h"

namespace corvane::alembic {
namespace {

/// Bounds both the hierarchy and a chain of instances; only instances that lead back to themselves come near it.
constexpr uint32_t kMaxDepth = 512;

// Gives the first match, or null. The pointer leads into the vector itself, so it holds only while
// the vector keeps its elements in place.
template <class Node>
Node* findNamed(std::vector<Node>& nodes, std::string_view name)
{
    const auto found = std::ranges::find(nodes, name, &Node::name);
    return found == nodes.end() ? nullptr : &*found;
}

std::shared_ptr<Store> openStore(const std::string& path)
{
    // Not zero-terminated, hence the explicit length below. A file shorter than five bytes is
    // refused, and any other start than "Ogawa" is left to the HDF5 back end.
    char start[5] = {};
    const FileHandle file = openFile(path.c_str(), "rb");
    require(file && std::fread(start, sizeof start, 1, file.get()) == 1, "the file cannot be read");
    return std::string_view(start, sizeof start) == "Ogawa" ? openOgawa(path) : openHdf5(path);
}

} // namespace

const std::string& Property::name() const
{
    return node_->name;
}

const Metadata& Property::metadata() const
{
    return node_->metadata;
}

PropertyKind Property::kind() const
{
    return node_->kind;
}

DataType Property::dataType() const
{
    return node_->type;
}

uint32_t Property::sampleCount() const
{
    return node_->sampleCount;
}

uint32_t Property::timeSampling() const
{
    return node_->timeSampling;
}

std::vector<Property> Property::properties() const
{
    std::vector<Property> result;
    for (PropertyNode& node : store_->propertiesOf(*node_)) result.push_back({store_, node});
    return result;
}

std::optional<Property> Property::find(std::string_view name) const
{
    PropertyNode* node = findNamed(store_->propertiesOf(*node_), name);
    if (!node) return std::nullopt;
    return Property(store_, *node);
}

Property Property::get(std::string_view name) const
{
    const auto found = find(name);
    if (!found) throw ArchiveError("no property " + std::string(name));
    return *found;
}

void Property::expect(PropertyKind kind, DataType type) const
{
    if (kind != node_->kind || type != node_->type) throw ArchiveError("the property " + name() + " is mistyped");
}

void Property::read(uint32_t sample, const SampleAllocator& allocate) const
{
    require(sampleCount() > 0, "a property has no samples");
    sample = std::min(sample, sampleCount() - 1);
    // Samples before `firstChanged` repeat sample 0, and those after `lastChanged` repeat that
    // one. With ten samples that change from 3 to 6, sample 2 reads 0, sample 4 reads 4, and
    // sample 20 is first limited to 9 and then reads 6. A `firstChanged` of 0 means that all
    // samples equal the first.
    const bool repeatsFirst = node_->firstChanged == 0 || sample < node_->firstChanged;
    require(repeatsFirst || node_->firstChanged <= node_->lastChanged, "a property's changes end before they begin");

    const DataType type = dataType();
    const uint64_t elementBytes = uint64_t{infoOf(type.base).bytes} * type.extent;
    // Also keeps the remainder below from dividing by zero.
    require(elementBytes > 0, "a property has no extent");
    store_->read(*node_, repeatsFirst ? 0 : std::min(sample, node_->lastChanged), [&](uint64_t bytes) {
        // A scalar must be exactly one element, an array a whole number of them. With three floats
        // to an element, 36 bytes make an array of three and 40 bytes are refused. Text is exempt,
        // as its length varies.
        const bool whole = kind() == PropertyKind::Scalar ? bytes == elementBytes : bytes % elementBytes == 0;
        require(whole || type.isText(), "a sample's size does not fit its type");
        return allocate(bytes);
    });
}

Object::Object(std::shared_ptr<Store> store, ObjectNode& node, uint32_t depth)
    : store_(std::move(store)), node_(&node), depth_(depth)
{
    // `children` and `findChild` pass a depth one greater each time, so a walk that loops through
    // an instance ends here.
    require(depth <= kMaxDepth, "the hierarchy is too deep");
}

const std::string& Object::name() const
{
    return node_->name;
}

const Metadata& Object::metadata() const
{
    return shown().metadata;
}

const Metadata& Object::headerMetadata() const
{
    return node_->metadata;
}

Property Object::properties() const
{
    return {store_, store_->compoundOf(shown())};
}

std::vector<Object> Object::children() const
{
    std::vector<Object> result;
    for (ObjectNode& node : store_->childrenOf(shown())) result.push_back({store_, node, depth_ + 1});
    return result;
}

std::optional<Object> Object::findChild(std::string_view name) const
{
    ObjectNode* node = findNamed(store_->childrenOf(shown()), name);
    if (!node) return std::nullopt;
    return Object(store_, *node, depth_ + 1);
}

ObjectNode& Object::shown() const
{
    return resolve(*node_, 0);
}

ObjectNode& Object::resolve(ObjectNode& node, uint32_t depth) const
{
    // A source is looked up once and then kept in the node.
    if (node.instanceSource) return *node.instanceSource;
    if (node.metadata["isInstance"] != "1") return node;
    require(depth < kMaxDepth, "an instance is its own source");

    const Property source = Property(store_, store_->compoundOf(node)).get(".instanceSource");
    source.expect(PropertyKind::Scalar, {BaseType::String, 1});
    const Array<char> path = source.values<char>();
    ObjectNode* reached = &store_->top();
    // The path ends at its first zero character. "/a/b" gives an empty step, which is skipped,
    // then "a" and "b"; the last step has no slash after it, hence the `min`.
    for (std::string_view rest(path.begin(), std::ranges::find(path, '\0')); !rest.empty();) {
        const std::string_view step = rest.substr(0, rest.find('/'));
        rest.remove_prefix(std::min(step.size() + 1, rest.size()));
        if (step.empty()) continue;
        ObjectNode* child = findNamed(store_->childrenOf(*reached), step);
        require(child, "an instance has no source");
        // A step may itself be an instance, so it is resolved before its children are searched.
        // The greater depth stops instances that lead back to themselves.
        reached = &resolve(*child, depth + 1);
    }
    // Set only once the whole path is found, so a failed lookup leaves no partial result behind.
    node.instanceSource = reached;
    return *reached;
}

Archive::Archive(const std::string& path) : store_(openStore(path))
{
    store_->top().name = "ABC";
}

Object Archive::top() const
{
    return {store_, store_->top(), 0};
}

const std::vector<TimeSampling>& Archive::timeSamplings() const
{
    return store_->timeSamplings();
}

} // namespace corvane::alembic
