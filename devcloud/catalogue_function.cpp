/*
 * Serves a catalogue of picture styles as text and lets a control call replace that text while the
 * program runs. The text is chosen anew for each request: an override held in memory wins, then a
 * file in the data folder, then a catalogue built from the table below. Override and content type
 * are shared between the serving and the control path and are guarded by one mutex. Override and
 * file text are sent without being parsed, so malformed content reaches the client as it stands.
 */
#include "devcloud/catalogue_function.h"

#include "devcloud/crypto.h"

#include <fstream>
#include <sstream>

namespace devcloud {
namespace {

// One row of the built-in catalogue. The key ends up in both the prompt's id and its preview
// picture's file name, so renaming it changes both; the category must equal one of the category
// ids that builtIn writes out.
struct Style {
    const char* key;
    const char* category;
    const char* en;
    const char* cs;
    const char* prompt;
};

// Row order matters, because it becomes each prompt's position; inserting a row shifts the ones
// after it.
const Style kStyles[] = {
    {"cartoon", "art", "Storybook cartoon", "Pohádkový kreslený styl",
     "Transform the photo into a colorful hand-drawn cartoon illustration with bold clean "
     "outlines and flat cel-shaded coloring, like a modern animated movie. Keep the people "
     "clearly recognizable."},
    {"popart", "art", "Pop art comic", "Pop-artový komiks",
     "Restyle the photo as a 1960s pop-art comic panel: thick black ink outlines, visible "
     "halftone dot shading and bright, saturated primary colors."},
    {"watercolor", "art", "Watercolor", "Akvarel",
     "Repaint the photo as a soft watercolor painting with visible paper texture, gentle color "
     "bleeds and loose, flowing brush strokes."},
    {"oil", "art", "Oil painting", "Olejomalba",
     "Transform the photo into a classical oil painting with rich, textured brush strokes, deep "
     "colors and warm gallery lighting."},
    {"anime", "art", "Anime", "Anime",
     "Transform the photo into a colorful hand-drawn 2D animation illustration inspired by modern "
     "Japanese animated films, with bold clean outlines, expressive illustrated faces and flat "
     "cel-shaded coloring. Keep everyone clearly recognizable."},
    {"cyberpunk", "mood", "Neon cyberpunk", "Neonový cyberpunk",
     "Reimagine the scene as a neon-lit cyberpunk night with glowing magenta and cyan lights, wet "
     "reflections and a futuristic city backdrop."},
    {"vintage", "mood", "Retro film", "Retro film",
     "Give the photo a vintage analog film look: warm faded tones, soft grain, subtle light leaks "
     "and a nostalgic 1970s mood."},
    {"noir", "mood", "Film noir", "Film noir",
     "Convert the photo into a dramatic high-contrast black-and-white film-noir portrait with "
     "deep shadows, moody cinematic lighting and a smoky atmosphere."},
    {"winter", "mood", "Winter snow", "Zimní sníh",
     "Add a magical snowy winter atmosphere: gently falling snowflakes, soft frosty light, a cool "
     "palette and a cozy seasonal mood."},
    {"party", "mood", "Party sparkle", "Třpytivá párty",
     "Add a festive party atmosphere with golden confetti in the air, warm bokeh string lights "
     "and a glamorous celebratory glow."},
};

} // namespace

// Builds the catalogue from the table, with the site address put in front of each picture path. It
// touches no member state, so it needs no lock.
Json CatalogueFunction::builtIn(const std::string& site) {
    Json prompts = Json::array();
    // Counts on across categories instead of restarting: the art rows take 0 to 4 and the mood
    // rows 5 to 9.
    int position = 0;
    for (const Style& style : kStyles) {
        // The "oil" row, for example, becomes id "catalog-oil" at position 3 with the after
        // picture "/photos/ai-prompt-oil.jpg" below the site. The hash is taken from the prompt
        // text itself, so editing a prompt changes its hash without further work, while the
        // version stays the constant 1.
        prompts.push_back(
            Json{{"id", std::string("catalog-") + style.key},
                 {"names", {{"cs", style.cs}, {"en", style.en}}},
                 {"prompt", style.prompt},
                 {"categoryIds", Json::array({style.category})},
                 {"version", 1},
                 {"position", position++},
                 {"useSimplePrompt", true},
                 {"previewBeforeUrl", site + "/photos/ai-prompt-reference.jpg"},
                 {"previewAfterUrl", site + "/photos/ai-prompt-" + std::string(style.key) + ".jpg"},
                 {"previewPromptHash", sha256Hex(style.prompt)}});
    }
    // The category ids here are what the prompts' categoryIds refer to, so a new category in the
    // table also needs an entry in this list.
    return Json{{"schemaVersion", 1},
                {"categories", Json::array({Json{{"id", "art"},
                                                 {"names", {{"cs", "Umění"}, {"en", "Art"}}},
                                                 {"position", 0}},
                                            Json{{"id", "mood"},
                                                 {"names", {{"cs", "Nálada"}, {"en", "Mood"}}},
                                                 {"position", 1}}})},
                {"prompts", prompts},
                {"fallbackReferenceUrl", site + "/photos/ai-prompt-reference.jpg"}};
}

// The lock covers just the override check and the copy of its text; reading the file and building
// the catalogue happen after it is released, so slow disk access doesn't hold up a control call.
std::string CatalogueFunction::text() const {
    {
        std::lock_guard lock(mutex_);
        // Tests whether an override is set, not whether it has content: an empty string is served
        // as an empty body.
        if (override_) {
            return *override_;
        }
    }
    const auto& dataDir = backend_.settings().dataDir;
    // Without this test an empty folder path would leave a bare file name, which would be looked
    // up in the working directory. The file is opened at each request, so an edit takes effect
    // without a restart.
    if (!dataDir.empty()) {
        std::ifstream in(dataDir / "public-prompt-catalog.json", std::ios::binary);
        if (in) {
            std::ostringstream content;
            content << in.rdbuf();
            return content.str();
        }
    }
    return builtIn(backend_.publicSite()).dump(2);
}

bool CatalogueFunction::handle(const httplib::Request& request, httplib::Response& response,
                               std::string_view path) {
    // False tells the calling code that the path belongs elsewhere and that the response is
    // untouched. A wrong method on the right path throws instead.
    if (path != kPath) {
        return false;
    }
    if (request.method != "GET") {
        throw ApiError(405, "Method not allowed.");
    }
    std::string contentType;
    {
        // The inner scope releases the mutex before text() runs. text() locks the same mutex,
        // which is not recursive, so holding it across that call would deadlock.
        std::lock_guard lock(mutex_);
        contentType = contentType_;
    }
    response.status = 200;
    response.set_content(text(), contentType);
    return true;
}

bool CatalogueFunction::control(const std::string& route, const httplib::Request& request,
                                httplib::Response& response) {
    if (route != "catalogue" || request.method != "POST") {
        return false;
    }
    // Read before the lock is taken, so a body that is refused leaves the current override in
    // place.
    const Json body = controlBody(request);
    std::lock_guard lock(mutex_);
    // Anything but a string clears the override, so a missing "text" or a number acts like null.
    if (body.value("text", Json()).is_string()) {
        override_ = body["text"].get<std::string>();
        // The type is set anew with each override, so one given earlier doesn't linger when this
        // call leaves it out.
        const Json type = body.value("contentType", Json());
        contentType_ = type.is_string() ? type.get<std::string>() : kJsonContentType;
    } else {
        override_.reset();
        // The file and the built-in catalogue are served under this same member, so it must return
        // to JSON along with the override.
        contentType_ = kJsonContentType;
    }
    sendJson(response, 200, Json::object());
    return true;
}

} // namespace devcloud
