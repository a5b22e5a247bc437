/*
 * Composes the XML text of test scenes from nested pieces and runs the import on the result.
 * parameter() makes the innermost piece; node(), emitters() and ioEntries() wrap such pieces, and
 * scene() puts the nodes behind the scene's own settings. Names and values go in as they are,
 * without escaping, so a test can slip in raw or broken XML but must escape special characters
 * itself. importScene() calls the import and turns its output pointers into one owned result.
 */
#include "tests/core/scenexml/scene_text.h"

#include <cstdlib>
#include <sstream>

namespace scenetest {

std::string parameter(std::string_view name, std::string_view type, std::string_view value)
{
    std::ostringstream out;
    out << "<parameter name=\"" << name << "\">";
    // The type serves as the tag, except for two composite forms. "1 2 3" as a vector gives x 1, y
    // 2 and z 3; parts that are missing leave their tags empty.
    if (type == "vector") {
        std::istringstream parts{std::string(value)};
        std::string x, y, z;
        parts >> x >> y >> z;
        out << "<vector_3f><x>" << x << "</x><y>" << y << "</y><z>" << z << "</z></vector_3f>";
    } else if (type == "enum") {
        out << "<enum_val><string>" << value << "</string></enum_val>";
    } else {
        out << "<" << type << ">" << value << "</" << type << ">";
    }
    out << "</parameter>";
    return out.str();
}

std::string node(std::string_view name, std::string_view className, const std::vector<std::string>& parameters,
                 std::string_view inner)
{
    // <parameters> is written even when there are none. The sources or io-entries passed as inner
    // follow it as siblings.
    std::string text = "<node name=\"" + std::string(name) + "\" class=\"" + std::string(className) + "\"><parameters>";
    for (const std::string& p : parameters) text += p;
    return text + "</parameters>" + std::string(inner) + "</node>\n";
}

std::string ioEntries(const std::vector<Cache>& caches)
{
    std::ostringstream out;
    // The enabled flag comes out as 1 or 0, since the stream is not set to write bools as words.
    out << "<io-entries>";
    for (const Cache& cache : caches)
        out << "<io-element><id>" << cache.id << "</id><description>d</description><basename>b</basename>"
            << "<path>" << (cache.inSceneDir ? "$(SCENEDIR)/" : "") << cache.folder << "</path><option>" << cache.option
            << "</option><enabled>" << cache.enabled << "</enabled></io-element>";
    out << "</io-entries>";
    return out.str();
}

std::string emitters(const std::vector<std::pair<std::string, std::vector<std::string>>>& sources)
{
    std::string text = "<emitters>";
    for (const auto& [name, parameters] : sources) {
        text += "<emitter name=\"" + name + "\"><parameters>";
        for (const std::string& p : parameters) text += p;
        text += "</parameters></emitter>";
    }
    return text + "</emitters>";
}

std::string scene(std::string_view nodes, const SceneSettings& settings)
{
    std::string text = "<?xml version=\"1.0\"?>\n<vqxml><scene><parameters>";
    // An empty version leaves the whole parameter out, which is how a test gets a scene that
    // states none.
    if (!settings.version.empty()) text += parameter("vortana-version", "string", settings.version);
    text += parameter("current-frame", "int", std::to_string(settings.frame));
    text += parameter("filename-padding", "int", std::to_string(settings.padding));
    text += parameter("axis-setup", "int", std::to_string(settings.axisSetup));
    text += parameter("fps", "int", "24");
    text += parameter("threads", "int", std::to_string(settings.threads));
    return text + "</parameters></scene>\n<nodes>\n" + std::string(nodes) + "</nodes></vqxml>\n";
}

std::string builtMesh(std::string_view className, const std::vector<std::string>& parameters, std::string_view sources)
{
    // Build comes first, so a Build among the given parameters is read after it.
    std::vector<std::string> all = {parameter("Build", "bool", "1")};
    all.insert(all.end(), parameters.begin(), parameters.end());
    return node("Mesh", className, all, sources);
}

Imported importScene(const std::string& path)
{
    TAVO::v5_0::TAVO_MesherParams* sets = nullptr;
    // A count that no test scene produces. If it is still there and the pointer is still null, the
    // import wrote nothing.
    unsigned count = 12345;
    TAVO::v5_0::importXMLVortanaScene(path.c_str(), &sets, &count);
    Imported imported;
    // Either output is enough: a refused scene leaves a null pointer but writes the count 0.
    imported.written = sets != nullptr || count != 12345;
    // From here on the result owns the sets. The count falls back to 0 if nothing was written, so
    // the starting value does not reach a test.
    imported.sets.reset(sets);
    imported.count = imported.written ? count : 0;
    return imported;
}

SceneDirRestorer::SceneDirRestorer()
{
    // Copies the text, because a later setenv() may invalidate the pointer from getenv().
    if (const char* value = std::getenv("TAVO_SCENEDIR")) saved_ = value;
}

SceneDirRestorer::~SceneDirRestorer()
{
    // An empty saved_ means that the variable was not set, which differs from set to an empty
    // text, so it is removed again.
    if (saved_)
        setenv("TAVO_SCENEDIR", saved_->c_str(), 1);
    else
        unsetenv("TAVO_SCENEDIR");
}

} // namespace scenetest
