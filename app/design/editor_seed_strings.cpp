/*
 * Holds the built-in texts for nine languages and picks one set of them by a language code. A code
 * given to forLanguage first goes through normalizeEditorLanguage, which reduces it to an entry of
 * editorLanguages or to "cs", and the result is then looked up in the table behind records(). Both
 * the table and the language list are built on first use and never changed afterwards, so the
 * functions need no set-up call and hand out references instead of copies. The member functions at
 * the end work on whichever record was picked and build lists or names from its fields.
 */
#include "app/design/editor_seed_strings.h"

#include <array>

namespace mivo::design {
namespace {

// The single table behind forLanguage. It sits in a function rather than at namespace scope so
// that it is built on the first call, which also makes it usable from the initialisation of other
// static objects. The language codes here and in editorLanguages are two separate lists that must
// be changed together: a record whose code is absent there cannot be reached through forLanguage,
// because normalising its code gives "cs".
const std::array<EditorSeedStrings, 9>& records() {
    // The size is written out, so it has to grow with a new record: a tenth one does not compile
    // against 9, while a removed one leaves a last element whose strings are all empty. The
    // designated initialisers must follow the field order of the struct, and a field left out of a
    // record becomes an empty string rather than an error. The Czech record has to stay first,
    // since forLanguage falls back to front().
    static const std::array<EditorSeedStrings, 9> all{
        EditorSeedStrings{
            .language = QStringLiteral("cs"),
            .startButton = QStringLiteral("Začít focení"),
            .galleryButton = QStringLiteral("Galerie"),
            .layoutPickerLabel = QStringLiteral("Vyberte styl fotky"),
            .promptPickerLabel = QStringLiteral("Vyberte AI styl"),
            .continueButton = QStringLiteral("Pokračovat"),
            .recordingHint = QStringLiteral("Dívejte se do kamery"),
            .technicalPauseLabel = QStringLiteral("Zpráva"),
            .technicalPauseText = QStringLiteral("Právě probíhá technická pauza."),
            .printButton = QStringLiteral("Vytisknout"),
            .payButton = QStringLiteral("Zaplatit"),
            .qrButton = QStringLiteral("QR kód"),
            .emailButton = QStringLiteral("E-mail"),
            .retakeButton = QStringLiteral("Znovu vyfotit"),
            .regenerateAiButton = QStringLiteral("Upravit znovu pomocí AI"),
            .doneButton = QStringLiteral("Hotovo"),
            .newText = QStringLiteral("Nový text"),
            .textLabel = QStringLiteral("Text"),
            .imageLabel = QStringLiteral("Obrázek"),
            .videoLabel = QStringLiteral("Video"),
            .layoutWord = QStringLiteral("Layout"),
            .copyWord = QStringLiteral("kopie"),
            .newEventName = QStringLiteral("Nový event"),
            .untitledEventName = QStringLiteral("Výchozí event"),
        },
        EditorSeedStrings{
            .language = QStringLiteral("en"),
            .startButton = QStringLiteral("Start"),
            .galleryButton = QStringLiteral("Gallery"),
            .layoutPickerLabel = QStringLiteral("Choose your photo style"),
            .promptPickerLabel = QStringLiteral("Choose an AI style"),
            .continueButton = QStringLiteral("Continue"),
            .recordingHint = QStringLiteral("Look at the camera"),
            .technicalPauseLabel = QStringLiteral("Message"),
            .technicalPauseText = QStringLiteral("We are taking a short technical break."),
            .printButton = QStringLiteral("Print"),
            .payButton = QStringLiteral("Pay"),
            .qrButton = QStringLiteral("QR code"),
            .emailButton = QStringLiteral("E-mail"),
            .retakeButton = QStringLiteral("Retake"),
            .regenerateAiButton = QStringLiteral("Try another AI edit"),
            .doneButton = QStringLiteral("Done"),
            .newText = QStringLiteral("New text"),
            .textLabel = QStringLiteral("Text"),
            .imageLabel = QStringLiteral("Image"),
            .videoLabel = QStringLiteral("Video"),
            .layoutWord = QStringLiteral("Layout"),
            .copyWord = QStringLiteral("copy"),
            .newEventName = QStringLiteral("New event"),
            .untitledEventName = QStringLiteral("Untitled event"),
        },
        EditorSeedStrings{
            .language = QStringLiteral("sk"),
            .startButton = QStringLiteral("Začať fotenie"),
            .galleryButton = QStringLiteral("Galéria"),
            .layoutPickerLabel = QStringLiteral("Vyberte štýl fotky"),
            .promptPickerLabel = QStringLiteral("Vyberte AI štýl"),
            .continueButton = QStringLiteral("Pokračovať"),
            .recordingHint = QStringLiteral("Pozerajte sa do kamery"),
            .technicalPauseLabel = QStringLiteral("Správa"),
            .technicalPauseText = QStringLiteral("Práve prebieha technická pauza."),
            .printButton = QStringLiteral("Vytlačiť"),
            .payButton = QStringLiteral("Zaplatiť"),
            .qrButton = QStringLiteral("QR kód"),
            .emailButton = QStringLiteral("E-mail"),
            .retakeButton = QStringLiteral("Znova odfotiť"),
            .regenerateAiButton = QStringLiteral("Upraviť znova pomocou AI"),
            .doneButton = QStringLiteral("Hotovo"),
            .newText = QStringLiteral("Nový text"),
            .textLabel = QStringLiteral("Text"),
            .imageLabel = QStringLiteral("Obrázok"),
            .videoLabel = QStringLiteral("Video"),
            .layoutWord = QStringLiteral("Layout"),
            .copyWord = QStringLiteral("kópia"),
            .newEventName = QStringLiteral("Nový event"),
            .untitledEventName = QStringLiteral("Predvolený event"),
        },
        EditorSeedStrings{
            .language = QStringLiteral("ru"),
            .startButton = QStringLiteral("Начать съёмку"),
            .galleryButton = QStringLiteral("Галерея"),
            .layoutPickerLabel = QStringLiteral("Выберите стиль фото"),
            .promptPickerLabel = QStringLiteral("Выберите AI-стиль"),
            .continueButton = QStringLiteral("Продолжить"),
            .recordingHint = QStringLiteral("Смотрите в камеру"),
            .technicalPauseLabel = QStringLiteral("Сообщение"),
            .technicalPauseText = QStringLiteral("Сейчас технический перерыв."),
            .printButton = QStringLiteral("Распечатать"),
            .payButton = QStringLiteral("Оплатить"),
            .qrButton = QStringLiteral("QR-код"),
            .emailButton = QStringLiteral("E-mail"),
            .retakeButton = QStringLiteral("Переснять"),
            .regenerateAiButton = QStringLiteral("Обработать заново с помощью AI"),
            .doneButton = QStringLiteral("Готово"),
            .newText = QStringLiteral("Новый текст"),
            .textLabel = QStringLiteral("Текст"),
            .imageLabel = QStringLiteral("Изображение"),
            .videoLabel = QStringLiteral("Видео"),
            .layoutWord = QStringLiteral("Layout"),
            .copyWord = QStringLiteral("копия"),
            .newEventName = QStringLiteral("Новое мероприятие"),
            .untitledEventName = QStringLiteral("Мероприятие без названия"),
        },
        EditorSeedStrings{
            .language = QStringLiteral("de"),
            .startButton = QStringLiteral("Fotos starten"),
            .galleryButton = QStringLiteral("Galerie"),
            .layoutPickerLabel = QStringLiteral("Wähle deinen Fotostil"),
            .promptPickerLabel = QStringLiteral("Wähle einen KI-Stil"),
            .continueButton = QStringLiteral("Weiter"),
            .recordingHint = QStringLiteral("Schau in die Kamera"),
            .technicalPauseLabel = QStringLiteral("Nachricht"),
            .technicalPauseText = QStringLiteral("Wir machen gerade eine kurze technische Pause."),
            .printButton = QStringLiteral("Drucken"),
            .payButton = QStringLiteral("Bezahlen"),
            .qrButton = QStringLiteral("QR-Code"),
            .emailButton = QStringLiteral("E-Mail"),
            .retakeButton = QStringLiteral("Neues Foto"),
            .regenerateAiButton = QStringLiteral("Erneut mit KI bearbeiten"),
            .doneButton = QStringLiteral("Fertig"),
            .newText = QStringLiteral("Neuer Text"),
            .textLabel = QStringLiteral("Text"),
            .imageLabel = QStringLiteral("Bild"),
            .videoLabel = QStringLiteral("Video"),
            .layoutWord = QStringLiteral("Layout"),
            .copyWord = QStringLiteral("Kopie"),
            .newEventName = QStringLiteral("Neues Event"),
            .untitledEventName = QStringLiteral("Standard-Event"),
        },
        EditorSeedStrings{
            .language = QStringLiteral("es"),
            .startButton = QStringLiteral("Empezar a fotografiar"),
            .galleryButton = QStringLiteral("Galería"),
            .layoutPickerLabel = QStringLiteral("Elige tu estilo de foto"),
            .promptPickerLabel = QStringLiteral("Elige un estilo de IA"),
            .continueButton = QStringLiteral("Continuar"),
            .recordingHint = QStringLiteral("Mira a la cámara"),
            .technicalPauseLabel = QStringLiteral("Mensaje"),
            .technicalPauseText = QStringLiteral("Estamos en una breve pausa técnica."),
            .printButton = QStringLiteral("Imprimir"),
            .payButton = QStringLiteral("Pagar"),
            .qrButton = QStringLiteral("Código QR"),
            .emailButton = QStringLiteral("Correo"),
            .retakeButton = QStringLiteral("Repetir foto"),
            .regenerateAiButton = QStringLiteral("Probar otra edición con IA"),
            .doneButton = QStringLiteral("Listo"),
            .newText = QStringLiteral("Texto nuevo"),
            .textLabel = QStringLiteral("Texto"),
            .imageLabel = QStringLiteral("Imagen"),
            .videoLabel = QStringLiteral("Video"),
            .layoutWord = QStringLiteral("Plantilla"),
            .copyWord = QStringLiteral("copia"),
            .newEventName = QStringLiteral("Nuevo evento"),
            .untitledEventName = QStringLiteral("Evento sin título"),
        },
        EditorSeedStrings{
            .language = QStringLiteral("fr"),
            .startButton = QStringLiteral("Commencer la séance"),
            .galleryButton = QStringLiteral("Galerie"),
            .layoutPickerLabel = QStringLiteral("Choisissez votre style de photo"),
            .promptPickerLabel = QStringLiteral("Choisissez un style d'IA"),
            .continueButton = QStringLiteral("Continuer"),
            .recordingHint = QStringLiteral("Regardez l'appareil photo"),
            .technicalPauseLabel = QStringLiteral("Message"),
            .technicalPauseText = QStringLiteral("Nous sommes en pause technique."),
            .printButton = QStringLiteral("Imprimer"),
            .payButton = QStringLiteral("Payer"),
            .qrButton = QStringLiteral("Code QR"),
            .emailButton = QStringLiteral("E-mail"),
            .retakeButton = QStringLiteral("Reprendre"),
            .regenerateAiButton = QStringLiteral("Essayer une autre retouche IA"),
            .doneButton = QStringLiteral("Terminé"),
            .newText = QStringLiteral("Nouveau texte"),
            .textLabel = QStringLiteral("Texte"),
            .imageLabel = QStringLiteral("Image"),
            .videoLabel = QStringLiteral("Vidéo"),
            .layoutWord = QStringLiteral("Modèle"),
            .copyWord = QStringLiteral("copie"),
            .newEventName = QStringLiteral("Nouvel événement"),
            .untitledEventName = QStringLiteral("Événement sans titre"),
        },
        EditorSeedStrings{
            .language = QStringLiteral("pl"),
            .startButton = QStringLiteral("Rozpocznij zdjęcia"),
            .galleryButton = QStringLiteral("Galeria"),
            .layoutPickerLabel = QStringLiteral("Wybierz styl zdjęcia"),
            .promptPickerLabel = QStringLiteral("Wybierz styl AI"),
            .continueButton = QStringLiteral("Dalej"),
            .recordingHint = QStringLiteral("Spójrz w obiektyw"),
            .technicalPauseLabel = QStringLiteral("Wiadomość"),
            .technicalPauseText = QStringLiteral("Trwa krótka przerwa techniczna."),
            .printButton = QStringLiteral("Drukuj"),
            .payButton = QStringLiteral("Zapłać"),
            .qrButton = QStringLiteral("Kod QR"),
            .emailButton = QStringLiteral("E-mail"),
            .retakeButton = QStringLiteral("Zrób nowe zdjęcie"),
            .regenerateAiButton = QStringLiteral("Edytuj ponownie z AI"),
            .doneButton = QStringLiteral("Gotowe"),
            .newText = QStringLiteral("Nowy tekst"),
            .textLabel = QStringLiteral("Tekst"),
            .imageLabel = QStringLiteral("Obraz"),
            .videoLabel = QStringLiteral("Wideo"),
            .layoutWord = QStringLiteral("Układ"),
            .copyWord = QStringLiteral("kopia"),
            .newEventName = QStringLiteral("Nowe wydarzenie"),
            .untitledEventName = QStringLiteral("Domyślne wydarzenie"),
        },
        EditorSeedStrings{
            .language = QStringLiteral("uk"),
            .startButton = QStringLiteral("Почати зйомку"),
            .galleryButton = QStringLiteral("Галерея"),
            .layoutPickerLabel = QStringLiteral("Виберіть стиль фото"),
            .promptPickerLabel = QStringLiteral("Виберіть стиль ШІ"),
            .continueButton = QStringLiteral("Далі"),
            .recordingHint = QStringLiteral("Дивіться в камеру"),
            .technicalPauseLabel = QStringLiteral("Повідомлення"),
            .technicalPauseText = QStringLiteral("Зараз триває коротка технічна перерва."),
            .printButton = QStringLiteral("Друкувати"),
            .payButton = QStringLiteral("Сплатити"),
            .qrButton = QStringLiteral("QR-код"),
            .emailButton = QStringLiteral("Електронна пошта"),
            .retakeButton = QStringLiteral("Зробити нове фото"),
            .regenerateAiButton = QStringLiteral("Обробити ще раз за допомогою ШІ"),
            .doneButton = QStringLiteral("Готово"),
            .newText = QStringLiteral("Новий текст"),
            .textLabel = QStringLiteral("Текст"),
            .imageLabel = QStringLiteral("Зображення"),
            .videoLabel = QStringLiteral("Відео"),
            .layoutWord = QStringLiteral("Макет"),
            .copyWord = QStringLiteral("копія"),
            .newEventName = QStringLiteral("Нова подія"),
            .untitledEventName = QStringLiteral("Стандартна подія"),
        },
    };
    // The reference stays good until static objects are destroyed at exit, which is what lets
    // forLanguage pass on references to single records.
    return all;
}

} // namespace

// The list that decides which codes normalizeEditorLanguage accepts. Its entries must be lower
// case and free of "-" and "_", because they are compared with a code that has already been
// lower-cased and cut; an entry such as "pt-BR" could never match.
const QStringList& editorLanguages() {
    // Same codes in the same order as the records. The lookup goes by code, not by position, so
    // the order matters only to callers that walk this list.
    static const QStringList languages{
        QStringLiteral("cs"), QStringLiteral("en"), QStringLiteral("sk"),
        QStringLiteral("ru"), QStringLiteral("de"), QStringLiteral("es"),
        QStringLiteral("fr"), QStringLiteral("pl"), QStringLiteral("uk")};
    return languages;
}

// Accepts any text and always returns an entry of editorLanguages or "cs", so callers need no
// error path. For example "en-US" and " EN_gb " both give "en", while "it", "english" and an empty
// code give "cs". Only the part before the separator counts, so regional variants of a language
// share one record.
QString normalizeEditorLanguage(QStringView code) {
    // The view is copied into a string of its own, as the code below shortens it. Lower-casing
    // comes before the lookup because contains() compares case-sensitively. Trimming happens once,
    // before the cut, so a blank in front of a separator survives: "en -US" becomes "en " and ends
    // up as "cs".
    QString cut = code.trimmed().toString().toLower();
    // -1 stands for no separator, since 0 is a real position. An empty code skips the loop and
    // keeps -1.
    qsizetype separator = -1;
    for (qsizetype i = 0; i < cut.size(); ++i) {
        if (cut[i] == u'-' || cut[i] == u'_') {
            separator = i;
            // Stopping at the first separator matters for codes with several parts: "de-DE_x" is
            // cut at 2 and gives "de". Running on to the last one would leave "de-de", which is
            // not in the list.
            break;
        }
    }
    // The test includes 0: "-en" is cut to an empty string, which is not in the list and so gives
    // "cs".
    if (separator >= 0) {
        cut.truncate(separator);
    }
    // Whole entries are compared, not prefixes, so "eng" does not pass for "en". The fallback has
    // to be a code that has a record of its own.
    return editorLanguages().contains(cut) ? cut : QStringLiteral("cs");
}

// Never fails: an unknown or empty code yields the Czech record. The result refers to the shared
// constant table, so it can be kept without copying and is the same object on each call for the
// same language.
const EditorSeedStrings& EditorSeedStrings::forLanguage(QStringView code) {
    const QString language = normalizeEditorLanguage(code);
    // A plain scan is enough for nine short records. The comparison is exact, which works because
    // the code has been normalised just before.
    for (const EditorSeedStrings& record : records()) {
        if (record.language == language) {
            return record;
        }
    }
    // Reached only if editorLanguages names a code that has no record, which is not so with the
    // present lists. It returns the first record, Czech, in agreement with the "cs" fallback of
    // normalizeEditorLanguage.
    return records().front();
}

// The order is the same for each language, so equal positions hold the same text in two records:
// index 0 is "Start" in English and "Fotos starten" in German. Pairing by position is what makes a
// mapping between languages possible, so an entry must not be left out for a single language, even
// when the texts coincide, as "Galerie" does in Czech, German and French.
QStringList EditorSeedStrings::screenTexts() const {
    // Listed by hand, so a field added to the struct shows up here only when it is added here too.
    // The language code, the layout and copy words and the two event names are left out.
    return {
        startButton,   galleryButton,       layoutPickerLabel,  promptPickerLabel,  continueButton,
        recordingHint, technicalPauseLabel, technicalPauseText, printButton,        payButton,
        qrButton,      emailButton,         retakeButton,       regenerateAiButton, doneButton,
        newText,       textLabel,           imageLabel,         videoLabel};
}

// The number is neither checked nor adjusted: 3 gives "Layout 3" in English and "Plantilla 3" in
// Spanish, and 0 gives "Layout 0".
QString EditorSeedStrings::layoutName(std::int64_t n) const {
    // QString::number ignores the locale, so 1000 is written "1000" without digit grouping in
    // every language.
    return layoutWord + u' ' + QString::number(n);
}

// The suffix comes from this record's language, whatever language the name is in: "Poster" becomes
// "Poster (kopie)" with the Czech record. Existing suffixes are not recognised, so copying "Layout
// 3 (copy)" gives "Layout 3 (copy) (copy)", and nothing here makes the name unique.
QString EditorSeedStrings::layoutCopyName(const QString& name) const {
    // Trimming serves only the blank test; a name with other characters keeps its outer spaces. An
    // empty or all-blank name gives "Layout (copy)" in English instead of a bare suffix.
    const QString base = name.trimmed().isEmpty() ? layoutWord : name;
    return base + QStringLiteral(" (") + copyWord + u')';
}

} // namespace mivo::design
