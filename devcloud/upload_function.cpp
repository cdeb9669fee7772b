/*
 * Takes photo uploads, either in one multipart request or as a package announced with "begin" and
 * completed with "finalize", and keeps a record for each download code in the document database.
 * Requests are routed by path, then by form type or action; form fields are checked before
 * anything is stored. Signed-in calls read records through ownRecord, which enforces ownership,
 * and save them through writeRecord, which sets the times. The download page reads the same
 * records without a caller.
 */
#include "devcloud/upload_function.h"

#include "devcloud/bounded_json.h"
#include "devcloud/stored_zip.h"
#include "devcloud/text_util.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace devcloud {
namespace {

// The form's fields, from a multipart upload or a JSON call alike.
struct UploadForm {
    // Only eventId and filename are required. Other texts stay empty when missing, except
    // uploadKind, which becomes "original".
    std::string eventId;
    std::string eventName;
    std::string sessionId;
    std::string photoId;
    std::string filename;
    std::string uploadKind;
    bool aiEnabled = false;
    bool aiUseSimplePrompt = true;
    // Absent when the caller sent none or an empty one; multipart and begin then make a new code.
    std::optional<std::string> downloadCode;
    std::string aiPrompt;
    // Sorted, without duplicates, each at least 1. An empty list selects every numbered photo.
    std::vector<int> aiPhotoNumbers;
};

// Multipart fields arrive as text, so "true" counts as true. Any other text, such as "1" or
// "TRUE", is false; the fallback is for missing values and other types.
bool truth(const Json& value, bool fallback) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_string()) {
        return value.get<std::string>() == "true";
    }
    return fallback;
}

// Accepts an array or, from a multipart field, its JSON text: "[3,1,3]" gives 1 and 3, as the set
// sorts and drops repeats.
std::vector<int> photoNumbers(const Json& value) {
    Json list = value;
    if (value.is_string()) {
        // Text that does not parse becomes null, which the array check below refuses.
        list = parseBoundedJson(value.get<std::string>(), 1).value.value_or(Json());
    }
    if (!list.is_array()) {
        throw ApiError(400, "aiPhotoNumbers must be a list of integers.");
    }
    std::set<int> numbers;
    for (const auto& n : list) {
        if (!n.is_number_integer() || n.get<int>() < 1) {
            throw ApiError(400, "aiPhotoNumbers must be a list of integers.");
        }
        numbers.insert(n.get<int>());
    }
    return {numbers.begin(), numbers.end()};
}

// The code becomes part of document and object paths, so a "/" in it would add a segment. It must
// be 1 to 64 characters long.
void checkCode(const std::string& code) {
    if (code.empty() || code.size() > 64 ||
        !std::all_of(code.begin(), code.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; })) {
        throw ApiError(400, "Invalid downloadCode.");
    }
}

UploadForm readForm(const Json& fields) {
    // A field of another type reads as empty, so a numeric eventId is refused as missing.
    const auto text = [&](const char* key) {
        const auto it = fields.find(key);
        return it != fields.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    UploadForm form;
    form.eventId = text("eventId");
    form.eventName = text("eventName");
    form.sessionId = text("sessionId");
    form.photoId = text("photoId");
    form.filename = text("filename");
    form.uploadKind = text("uploadKind");
    form.aiEnabled = truth(fields.value("aiEnabled", Json()), false);
    form.aiUseSimplePrompt = truth(fields.value("aiUseSimplePrompt", Json()), true);
    if (fields.contains("downloadCode") && fields["downloadCode"].is_string()) {
        form.downloadCode = fields["downloadCode"].get<std::string>();
        // An empty form field means no code was chosen, so it must not reach checkCode, which
        // refuses empty text.
        if (form.downloadCode->empty()) {
            form.downloadCode.reset();
        } else {
            checkCode(*form.downloadCode);
        }
    }
    form.aiPrompt = text("aiPrompt");
    if (fields.contains("aiPhotoNumbers")) {
        form.aiPhotoNumbers = photoNumbers(fields["aiPhotoNumbers"]);
    }
    if (form.eventId.empty() || form.filename.empty()) {
        throw ApiError(400, "eventId and filename are required.");
    }
    // The default has to be set before the check below, which does not accept an empty kind.
    if (form.uploadKind.empty()) {
        form.uploadKind = "original";
    }
    if (form.uploadKind != "original" && form.uploadKind != "aiPackage") {
        throw ApiError(400, "Unknown uploadKind " + form.uploadKind + ".");
    }
    return form;
}

// One segment of an object path made from caller text: anything but letters, digits, ".", "-"
// and "_" becomes "_", and dot-only names are refused, so the caller cannot add segments.
std::string segment(const std::string& text) {
    // "a b/c.jpg" becomes "a_b_c.jpg", ".." becomes "_.." and empty text becomes "_". Each byte of
    // a multi-byte character gets its own underscore, and different texts can give the same
    // segment.
    std::string out;
    for (unsigned char c : text) {
        out += (std::isalnum(c) || c == '.' || c == '-' || c == '_') ? char(c) : '_';
    }
    if (out.empty() || out.find_first_not_of('.') == std::string::npos) {
        out = "_" + out;
    }
    return out;
}

// A known file ending wins over the type the client gave, whatever its case: "A.JPG" is
// image/jpeg. The given type counts only for other endings.
std::string contentTypeOf(const std::string& filename, const std::string& given) {
    std::string lower = filename;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const auto ends = [&](std::string_view suffix) {
        // The length test comes first because the subtraction below would wrap round for a name
        // shorter than the suffix.
        return lower.size() >= suffix.size() &&
               lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (ends(".jpg") || ends(".jpeg")) {
        return "image/jpeg";
    }
    if (ends(".png")) {
        return "image/png";
    }
    if (ends(".zip")) {
        return "application/zip";
    }
    return given.empty() ? "application/octet-stream" : given;
}

// The AI state of a new record. "pending" stays until simulateAi replaces it with "done", which it
// does only when that setting is on.
Json aiPart(const UploadForm& form) {
    return Json{{"enabled", form.aiEnabled},
                {"status", form.aiEnabled ? "pending" : "disabled"},
                {"prompt", form.aiPrompt},
                {"useSimplePrompt", form.aiUseSimplePrompt},
                {"photoNumbers", form.aiPhotoNumbers},
                {"editedPhotos", Json::array()}};
}

} // namespace

std::string UploadFunction::pageUrl(const std::string& code) const {
    return backend_.publicSite() + "/f/" + code;
}

bool UploadFunction::handle(const httplib::Request& request, httplib::Response& response,
                            std::string_view path) {
    // Comes before the sign-in check because visitors of a download page have no token. A code
    // that cannot be decoded turns into an empty one and gets the page's 404.
    if (startsWith(path, "/f/") && request.method == "GET") {
        const auto code = percentDecode(path.substr(3));
        page(code.value_or(""), response);
        return true;
    }
    // The added "/" keeps out longer names that merely begin with the same text. False means the
    // request was not answered here.
    if (path != kPath && !startsWith(path, std::string(kPath) + "/")) {
        return false;
    }
    const auto caller = backend_.caller(request);
    if (!caller) {
        sendUnauthenticated(response);
        return true;
    }
    if (path != kPath) {
        // What follows the function's path is a download code, as in "/<code>?status=1".
        const auto code = percentDecode(path.substr(kPath.size() + 1));
        if (request.method != "GET" || !code || request.get_param_value("status") != "1") {
            throw ApiError(400, "Ask for the status with GET and status=1.");
        }
        checkCode(*code);
        status(*caller, *code, response);
        return true;
    }
    if (request.method != "POST") {
        throw ApiError(405, "Method not allowed.");
    }
    if (request.is_multipart_form_data()) {
        multipart(*caller, request, response);
        return true;
    }
    const auto body = jsonBody(request);
    if (!body || !body->is_object()) {
        throw ApiError(400, "Expected a multipart form or a JSON object.");
    }
    const std::string action = body->value("action", "");
    if (action == "begin") {
        begin(*caller, *body, response);
    } else if (action == "finalize") {
        finalize(*caller, *body, response);
    } else if (action == "sendPhotoEmail") {
        sendPhotoEmail(*caller, *body, response);
    } else if (action == "regenerateAi") {
        regenerateAi(*caller, *body, response);
    } else {
        throw ApiError(400, "Unknown action \"" + action + "\".");
    }
    return true;
}

void UploadFunction::multipart(const TokenClaims& caller, const httplib::Request& request,
                               httplib::Response& response) {
    Json fields = Json::object();
    // Parts with a file name are files; those without one are form fields and become JSON strings,
    // so readForm can treat both request types alike.
    for (const auto& [name, part] : request.files) {
        if (part.filename.empty()) {
            fields[name] = part.content;
        }
    }
    const auto photo = request.files.find("photo");
    if (photo == request.files.end() || photo->second.filename.empty()) {
        throw ApiError(400, "The form needs a file part named \"photo\".");
    }
    // An explicit field takes precedence over the name of the uploaded file. This must be done
    // before readForm, which insists on a filename.
    if (!fields.contains("filename")) {
        fields["filename"] = photo->second.filename;
    }
    const UploadForm form = readForm(fields);
    const std::string code = form.downloadCode.value_or(newDownloadCode(Clock::now()));
    // Throws when the code belongs to another account, so it must run before the photo is stored.
    auto existing = ownRecord(caller, code);
    const std::string contentType = contentTypeOf(form.filename, photo->second.content_type);
    // Account and code are segments of the path, so uploads under different codes stay apart. The
    // same event, code and file name lead to the same path again.
    const std::string objectPath = "booth-uploads/" + caller.uid + "/" + segment(form.eventId) +
                                   "/" + code + "/" + segment(form.filename);
    const ObjectRecord object =
        storage_.put(objectPath, photo->second.content, contentType, caller.uid);
    // Relies on put giving the object at least one token.
    const std::string url = storage_.downloadUrl(objectPath, object.tokens.front());
    const bool image = startsWith(contentType, "image/");
    // An AI package for a known code only adds its link and leaves the rest of the record alone.
    // Without a record it takes the other branch and creates one.
    if (form.uploadKind == "aiPackage" && existing) {
        (*existing)["aiPackageUrl"] = url;
        (*existing)["aiPackageObjectPath"] = objectPath;
        writeRecord(code, *existing);
    } else {
        // Built afresh even when the code has a record, of which only createdAt is carried over;
        // when that is empty writeRecord fills it in. The single photo gets number 1, so a list of
        // AI photo numbers without 1 passes it over.
        Json record = {{"ownerUid", caller.uid},
                       {"eventId", form.eventId},
                       {"eventName", form.eventName},
                       {"sessionId", form.sessionId},
                       {"photoId", form.photoId},
                       {"downloadCode", code},
                       {"uploadKind", form.uploadKind},
                       {"contentType", contentType},
                       {"downloadUrl", url},
                       {"thumbUrl", image ? url : ""},
                       {"objectPath", objectPath},
                       {"packageDownloadCode", ""},
                       {"files", Json::array({{{"kind", image ? "photo" : "file"},
                                               {"url", url},
                                               {"objectPath", objectPath},
                                               {"photoNumber", 1},
                                               {"contentType", contentType}}})},
                       {"ai", aiPart(form)},
                       {"createdAt", existing ? existing->value("createdAt", "") : ""}};
        // Changes only the record in memory, so it has to come before the write.
        simulateAi(record);
        writeRecord(code, std::move(record));
    }
    // The caller gets the link of the download page, while the downloadUrl inside the record
    // points at the stored object itself.
    sendJson(response, 200, Json{{"downloadUrl", pageUrl(code)}, {"downloadCode", code}});
}

// Stores nothing: it names the path for the package and the code to use with it. The client
// uploads to that path and then sends both back to finalize. The ownership lookup is made only for
// the error it throws on another account's code.
void UploadFunction::begin(const TokenClaims& caller, const Json& body,
                           httplib::Response& response) {
    const UploadForm form = readForm(body);
    const std::string code = form.downloadCode.value_or(newDownloadCode(Clock::now()));
    (void)ownRecord(caller, code);
    // finalize looks for the account at the start of this path and for the code as a whole
    // segment. The kind keeps an original and an AI package of one code apart.
    const std::string objectPath = "booth-packages/" + caller.uid + "/" + segment(form.eventId) +
                                   "/" + code + "/" + form.uploadKind + "/" +
                                   segment(form.filename);
    sendJson(response, 200,
             Json{{"objectPath", objectPath},
                  {"contentType", "application/zip"},
                  {"downloadCode", code}});
}

void UploadFunction::finalize(const TokenClaims& caller, const Json& body,
                              httplib::Response& response) {
    const UploadForm form = readForm(body);
    // No new code can be made at this point, since the path from begin already contains one.
    if (!form.downloadCode) {
        throw ApiError(400, "finalize needs the downloadCode that begin gave.");
    }
    const std::string code = *form.downloadCode;
    const std::string objectPath = body.value("objectPath", "");
    const std::string prefix = "booth-packages/" + caller.uid + "/";
    // The path comes from the caller, so it must lie in the account's own folder and contain the
    // code. The slashes on both sides keep code "AB" from matching a segment "ABC".
    if (!startsWith(objectPath, prefix) || objectPath.find("/" + code + "/") == std::string::npos) {
        throw ApiError(403, "The objectPath was not handed out for this account and code.");
    }
    const auto package = storage_.find(objectPath);
    if (!package || package->ownerUid != caller.uid) {
        throw ApiError(404, "The package has not been uploaded to " + objectPath + ".");
    }
    const auto bytes = storage_.bytes(*package);
    if (!bytes) {
        throw ApiError(500, "The package's bytes are missing.");
    }
    // A download link needs a token, and the uploaded object may have none yet.
    if (package->tokens.empty()) {
        storage_.setTokens(objectPath, {"package-" + code});
    }
    // Looked up again because the first lookup was made before a token may have been added.
    const auto refreshed = storage_.find(objectPath);
    const std::string packageUrl = storage_.downloadUrl(objectPath, refreshed->tokens.front());
    auto existing = ownRecord(caller, code);

    // Each stored photo and the final print of the package become objects of their own, so
    // that galleries can show them one by one.
    const std::string folder = objectPath.substr(0, objectPath.rfind('/'));
    // The package itself leads the list, and its kind keeps simulateAi from taking it for a photo.
    Json files = Json::array({{{"kind", form.uploadKind == "aiPackage" ? "aiPackage" : "package"},
                               {"url", packageUrl},
                               {"objectPath", objectPath},
                               {"contentType", "application/zip"}}});
    std::string thumbUrl;
    std::string firstPhotoUrl;
    // A package that cannot be read as a stored zip is still recorded, just without single photos
    // or a thumbnail.
    if (const auto entries = readStoredZip(*bytes)) {
        for (const auto& entry : *entries) {
            // Other entries stay available inside the package only.
            const bool isPhoto = startsWith(entry.name, "photos/photo-");
            const bool isPrint = startsWith(entry.name, "final-print-layout");
            if (!isPhoto && !isPrint) {
                continue;
            }
            // "photos/photo-03.jpg" gives "photo-03.jpg". Without a slash rfind gives npos, and
            // adding 1 wraps to 0, so the whole name is kept.
            const std::string entryName = entry.name.substr(entry.name.rfind('/') + 1);
            const std::string type = contentTypeOf(entryName, "application/octet-stream");
            // With the package at "booth-packages/u1/e1/ABC/original/p.zip", that photo goes to
            // "booth-packages/u1/e1/ABC/original/photos/photo-03.jpg".
            const std::string path = folder + "/" + (isPhoto ? "photos/" : "") + segment(entryName);
            const ObjectRecord object = storage_.put(path, entry.content, type, caller.uid);
            const std::string url = storage_.downloadUrl(path, object.tokens.front());
            Json file = {{"kind", isPhoto ? "photo" : "print"},
                         {"url", url},
                         {"objectPath", path},
                         {"contentType", type}};
            if (isPhoto) {
                // Skips the six characters of "photo-" and stops at the dot: "photo-03.jpg" gives
                // "03" and so number 3.
                const std::string digits = entryName.substr(6, entryName.find('.') - 6);
                const int number = std::atoi(digits.c_str());
                // atoi gives 0 for text that is no number. Such a photo is listed without a
                // photoNumber, and simulateAi then leaves it out.
                if (number > 0) {
                    file["photoNumber"] = number;
                }
                if (firstPhotoUrl.empty()) {
                    firstPhotoUrl = url;
                }
            } else if (thumbUrl.empty()) {
                thumbUrl = url;
            }
            files.push_back(file);
        }
    }
    // The first print is the preferred thumbnail; the first photo in zip order stands in when
    // there is none.
    if (thumbUrl.empty()) {
        thumbUrl = firstPhotoUrl;
    }
    // Adds to the original's record and leaves its files and AI state as they are, so that record
    // must exist already.
    if (form.uploadKind == "aiPackage") {
        if (!existing) {
            throw ApiError(404, "There is no download " + code + " to attach an AI package to.");
        }
        (*existing)["aiPackageUrl"] = packageUrl;
        (*existing)["aiPackageObjectPath"] = objectPath;
        (*existing)["aiFiles"] = files;
        writeRecord(code, *existing);
    } else {
        Json record = {{"ownerUid", caller.uid},
                       {"eventId", form.eventId},
                       {"eventName", form.eventName},
                       {"sessionId", form.sessionId},
                       {"photoId", form.photoId},
                       {"downloadCode", code},
                       {"uploadKind", form.uploadKind},
                       {"contentType", "application/zip"},
                       {"downloadUrl", packageUrl},
                       {"thumbUrl", thumbUrl},
                       {"objectPath", objectPath},
                       {"packageDownloadCode", ""},
                       {"files", files},
                       {"ai", aiPart(form)},
                       {"createdAt", existing ? existing->value("createdAt", "") : ""}};
        simulateAi(record);
        writeRecord(code, std::move(record));
    }
    sendJson(response, 200, Json{{"downloadUrl", pageUrl(code)}, {"downloadCode", code}});
}

// Reports the AI progress of one code. Each edited photo is rebuilt with three fixed fields and
// defaults, so other keys in the record do not reach the client, and a record without AI data
// reads as disabled.
void UploadFunction::status(const TokenClaims& caller, const std::string& code,
                            httplib::Response& response) {
    const auto record = ownRecord(caller, code);
    if (!record) {
        throw ApiError(404, "Unknown download code.");
    }
    const Json ai = record->value("ai", Json::object());
    Json edited = Json::array();
    for (const auto& photo : ai.value("editedPhotos", Json::array())) {
        edited.push_back(Json{{"photoNumber", photo.value("photoNumber", 0)},
                              {"url", photo.value("url", "")},
                              {"mimeType", photo.value("mimeType", "image/jpeg")}});
    }
    sendJson(response, 200,
             Json{{"downloadCode", code},
                  {"downloadUrl", pageUrl(code)},
                  {"ai",
                   {{"enabled", ai.value("enabled", false)},
                    {"status", ai.value("status", "disabled")},
                    {"editedPhotos", edited}}}});
}

// Sends no mail itself: the request becomes a row in the outbox table, with the address and a JSON
// payload holding the page link.
void UploadFunction::sendPhotoEmail(const TokenClaims& caller, const Json& body,
                                    httplib::Response& response) {
    const std::string code = body.value("downloadCode", "");
    checkCode(code);
    const std::string to = body.value("toEmail", "");
    // Only a rough check: an "@" must be present, and no space, tab or line break.
    if (to.find('@') == std::string::npos || to.find_first_of(" \r\n\t") != std::string::npos) {
        throw ApiError(400, "Invalid toEmail.");
    }
    if (!ownRecord(caller, code)) {
        throw ApiError(404, "Unknown download code.");
    }
    // Held from preparing the statement until it has run, and released before the answer is
    // written.
    auto guard = backend_.database().lock();
    SQLite::Statement insert(backend_.database().db(),
                             "INSERT INTO outbox(kind, email, payload, at) VALUES(?, ?, ?, ?)");
    insert.bind(1, "PHOTO_EMAIL");
    insert.bind(2, to);
    insert.bind(3, Json{{"downloadCode", code},
                        {"downloadUrl", pageUrl(code)},
                        {"marketingOptIn", truth(body.value("marketingOptIn", Json()), false)}}
                       .dump());
    insert.bind(4, isoTime(Clock::now()));
    insert.exec();
    guard.unlock();
    sendJson(response, 200, Json{{"ok", true}});
}

// Starts the AI step again for an existing record. New settings replace the old ones, earlier
// results are dropped, and the record's files stay as they were.
void UploadFunction::regenerateAi(const TokenClaims& caller, const Json& body,
                                  httplib::Response& response) {
    const std::string code = body.value("downloadCode", "");
    checkCode(code);
    auto record = ownRecord(caller, code);
    if (!record) {
        throw ApiError(404, "Unknown download code.");
    }
    Json ai = record->value("ai", Json::object());
    ai["enabled"] = true;
    ai["status"] = "pending";
    ai["prompt"] = body.value("aiPrompt", "");
    ai["useSimplePrompt"] = truth(body.value("aiUseSimplePrompt", Json()), true);
    // A missing list becomes an empty one, which stands for every numbered photo.
    ai["photoNumbers"] = photoNumbers(body.value("aiPhotoNumbers", Json::array()));
    ai["editedPhotos"] = Json::array();
    // A record without the counter counts from 0, so its first regeneration stores 1.
    ai["regenerations"] = ai.value("regenerations", 0) + 1;
    (*record)["ai"] = ai;
    simulateAi(*record);
    writeRecord(code, std::move(*record));
    sendJson(response, 200, Json{{"ok", true}});
}

void UploadFunction::page(const std::string& code, httplib::Response& response) {
    // An empty code is not looked up, as it would leave a path without a document name. Ownership
    // is not checked: whoever has the code sees the page.
    const auto stored = code.empty() ? std::nullopt : documents_.get("photoDownloads/" + code);
    if (!stored) {
        response.status = 404;
        response.set_content("<!doctype html><title>Not found</title><p>Unknown download code.</p>",
                             "text/html; charset=utf-8");
        return;
    }
    const Json record = plainFromFields(stored->fields);
    std::string html = "<!doctype html><meta charset=\"utf-8\"><title>Your photos</title><ul>";
    for (const auto& file : record.value("files", Json::array())) {
        // Stored values are escaped because they end up in markup, the link even inside a quoted
        // attribute.
        html += "<li><a href=\"" + htmlEscape(file.value("url", "")) + "\">" +
                htmlEscape(file.value("kind", "file")) + " " +
                htmlEscape(file.value("objectPath", "")) + "</a></li>";
    }
    html += "</ul>";
    response.status = 200;
    response.set_content(html, "text/html; charset=utf-8");
}

// Tells three cases apart: no record gives an empty result, another account's record throws 403,
// and the caller's own comes back as plain JSON. That is a copy, so changes last only once
// writeRecord has stored them.
std::optional<Json> UploadFunction::ownRecord(const TokenClaims& caller, const std::string& code) {
    const auto stored = documents_.get("photoDownloads/" + code);
    if (!stored) {
        return std::nullopt;
    }
    Json record = plainFromFields(stored->fields);
    if (record.value("ownerUid", "") != caller.uid) {
        throw ApiError(403, "This download code belongs to another account.");
    }
    return record;
}

void UploadFunction::writeRecord(const std::string& code, Json record) {
    // One time serves both fields, so a new record starts with equal createdAt and updatedAt.
    // Later writes keep createdAt as long as the record passed in carries it.
    const std::string now = isoTime(Clock::now());
    if (record.value("createdAt", "").empty()) {
        record["createdAt"] = now;
    }
    record["updatedAt"] = now;
    documents_.put("photoDownloads/" + code, fieldsFromPlain(record));
}

void UploadFunction::simulateAi(Json& record) const {
    // devcloud edits no photos; with the setting on it reports the originals as the edited
    // photos at once, so that the whole AI flow can be walked through on loopback.
    Json& ai = record["ai"];
    if (!backend_.settings().simulateAi || !ai.value("enabled", false)) {
        return;
    }
    const auto numbers = ai.value("photoNumbers", Json::array());
    Json edited = Json::array();
    for (const auto& file : record.value("files", Json::array())) {
        // Passes over packages and prints, which have no photo number.
        if (file.value("kind", "") != "photo") {
            continue;
        }
        const int number = file.value("photoNumber", 0);
        // With photos 1, 2 and 3 and the list [2, 5], only photo 2 is reported; 5 has no file and
        // is ignored. An empty list lets all three through.
        if (number > 0 && (numbers.empty() || std::find(numbers.begin(), numbers.end(),
                                                        Json(number)) != numbers.end())) {
            edited.push_back(Json{{"photoNumber", number},
                                  {"url", file.value("url", "")},
                                  {"mimeType", file.value("contentType", "image/jpeg")}});
        }
    }
    // Set even when no photo matched; the list of edited photos is then empty.
    ai["status"] = "done";
    ai["editedPhotos"] = edited;
}

} // namespace devcloud
