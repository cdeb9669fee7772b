/*
 * Answers requests for a chat page, a posted chat message or a picture, chosen by method and path.
 * handle() returns false for any other request without touching the response, so its caller can
 * try elsewhere; a refused message or an unknown picture name ends in a thrown ApiError instead.
 * The page is built as one string whose script posts the JSON that supportMessage() takes.
 * Accepted messages are held in messages_, which supportMessage() fills and control() reads back,
 * both under mutex_.
 */
#include "devcloud/site_pages.h"

#include "devcloud/sample_pictures.h"
#include "devcloud/text_util.h"

#include <algorithm>
#include <map>

namespace devcloud {
namespace {

struct PageTexts {
    const char* title;
    const char* intro;
    const char* placeholder;
    const char* send;
    const char* reply;
};

// The page's own words in the languages the booth speaks best; every other language code gets
// the English page with its own code as the page's language.
const PageTexts& textsFor(const std::string& lang) {
    // Each inner list fills PageTexts by position, so its order must follow the fields. The "en"
    // entry has to stay: the fallback below reads it with at(), which throws when the key is
    // missing.
    static const std::map<std::string, PageTexts> texts = {
        {"en",
         {"Mivobox support", "Write to us and we will answer here.", "Your message", "Send",
          "Thank you, support has your message."}},
        {"cs",
         {"Podpora Mivobox", "Napište nám, odpovíme vám zde.", "Vaše zpráva", "Odeslat",
          "Děkujeme, podpora vaši zprávu má."}},
        {"sk",
         {"Podpora Mivobox", "Napíšte nám, odpovieme vám tu.", "Vaša správa", "Odoslať",
          "Ďakujeme, podpora vašu správu má."}},
        {"de",
         {"Mivobox-Support", "Schreiben Sie uns, wir antworten hier.", "Ihre Nachricht", "Senden",
          "Danke, der Support hat Ihre Nachricht."}},
    };
    const auto found = texts.find(lang);
    // The map is static, so the reference stays valid after the call. For example "pl" passes
    // knownLanguage() but has no entry here, which gives a page marked "pl" with English words.
    return found == texts.end() ? texts.at("en") : found->second;
}

// supportPage() writes the accepted code into the page without escaping it, so a code added here
// must hold no quotes or markup characters. The match is exact: "CS" is refused although "cs" is
// listed.
bool knownLanguage(const std::string& lang) {
    static const std::vector<std::string> codes = {"cs", "en", "sk", "ru", "de",
                                                   "es", "fr", "pl", "uk"};
    return std::find(codes.begin(), codes.end(), lang) != codes.end();
}

// Text as a JavaScript string literal inside a script element.
std::string scriptString(const std::string& text) {
    std::string out = Json(text).dump();
    std::string safe;
    for (char c : out) {
        safe += c == '<' ? std::string("\\u003c") : std::string(1, c);
    }
    return safe;
}

} // namespace

bool SitePages::handle(const httplib::Request& request, httplib::Response& response,
                       std::string_view path) {
    if (path == "/podpora.html" && request.method == "GET") {
        supportPage(request, response);
        return true;
    }
    if (path == "/support/messages" && request.method == "POST") {
        supportMessage(request, response);
        return true;
    }
    if (startsWith(path, "/photos/") && request.method == "GET") {
        // The prefix "/photos/" is 8 characters long, so "/photos/ai-prompt-reference.jpg" is
        // looked up as "ai-prompt-reference.jpg".
        const auto picture = samplePicture(path.substr(8));
        if (!picture) {
            throw ApiError(404, "No such picture.");
        }
        response.status = 200;
        response.set_header("Cache-Control", "public, max-age=3600");
        response.set_content(*picture, "image/jpeg");
        return true;
    }
    return false;
}

void SitePages::supportPage(const httplib::Request& request, httplib::Response& response) const {
    const std::string requested = request.get_param_value("lang");
    // A missing parameter reads as an empty string, which is not a known code, so it ends up as
    // "en" too.
    const std::string lang = knownLanguage(requested) ? requested : "en";
    const PageTexts& t = textsFor(lang);
    std::string html = "<!doctype html>\n<html lang=\"" + lang +
                       "\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width\"><title>" +
                       htmlEscape(t.title) +
                       "</title><style>body{font-family:sans-serif;margin:16px}"
                       "#log p{background:#eef;padding:6px 10px;border-radius:8px}"
                       "#log p.own{background:#efe}textarea{width:100%;height:90px}"
                       "</style></head><body><h1>" +
                       htmlEscape(t.title) + "</h1><p>" + htmlEscape(t.intro) +
                       "</p><div id=\"log\"></div><textarea id=\"box\" placeholder=\"" +
                       htmlEscape(t.placeholder) + "\"></textarea><button id=\"send\">" +
                       htmlEscape(t.send) + "</button>\n<script>\n";
    // These two constants must come before the fixed script, which uses lang in the posted body
    // and reply as the answer it shows.
    html += "const lang = " + scriptString(lang) + ";\n";
    html += "const reply = " + scriptString(t.reply) + ";\n";
    // The relative address "support/messages" resolves beside the page, which is the path handle()
    // answers. Text is shown through textContent, so typed markup stays plain text. insertText()
    // replaces the whole box instead of adding to it, and a failed post shows its status number in
    // place of the reply.
    html += R"JS(const box = document.getElementById('box');
const log = document.getElementById('log');
function toBooth(message) {
  if (window.chrome && window.chrome.webview) { window.chrome.webview.postMessage(message); }
  else if (window.mivoSupportHost) { window.mivoSupportHost.postMessage(JSON.stringify(message)); }
}
function show(text, own) {
  const p = document.createElement('p');
  p.textContent = text;
  if (own) { p.className = 'own'; }
  log.appendChild(p);
}
window.mivoSupportChat = {
  text: () => box.value,
  insertText: (text) => { box.value = text; }
};
box.addEventListener('focus', () => toBooth({type: 'keyboard', text: box.value}));
document.getElementById('send').addEventListener('click', async () => {
  const text = box.value.trim();
  if (!text) { return; }
  show(text, true);
  box.value = '';
  const answer = await fetch('support/messages', {method: 'POST',
      headers: {'Content-Type': 'application/json'}, body: JSON.stringify({lang, text})});
  show(answer.ok ? reply : String(answer.status), false);
});
</script></body></html>
)JS";
    response.status = 200;
    response.set_content(html, "text/html; charset=utf-8");
}

void SitePages::supportMessage(const httplib::Request& request, httplib::Response& response) {
    const auto body = jsonBody(request);
    // The order counts: an unparsed body or one that is not an object is refused before the key is
    // looked up, and the text is read only once it is known to be a string.
    if (!body || !body->is_object() || !(*body)["text"].is_string() ||
        (*body)["text"].get<std::string>().empty()) {
        throw ApiError(400, "The body must be {\"lang\", \"text\"}.");
    }
    // Requests are answered on several threads. The lock is taken after the checks, so a refused
    // body never waits for it.
    std::lock_guard lock(mutex_);
    messages_.push_back(Json{{"lang", body->value("lang", "")},
                             {"text", (*body)["text"]},
                             {"at", isoTime(Clock::now())}});
    sendJson(response, 200, Json{{"ok", true}});
}

bool SitePages::control(const std::string& route, const httplib::Request& request,
                        httplib::Response& response) {
    if (route != "supportMessages" || request.method != "GET") {
        return false;
    }
    // Held while the vector is copied into the answer, so that a message arriving meanwhile cannot
    // change it halfway.
    std::lock_guard lock(mutex_);
    sendJson(response, 200, Json{{"messages", messages_}});
    return true;
}

} // namespace devcloud
