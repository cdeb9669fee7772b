#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>

namespace mivo::design {

// The nine languages that new designs, layouts and events are seeded in.
const QStringList& editorLanguages();

// Trimmed, lower-cased, cut at the first "-" or "_"; one of the nine
// languages, otherwise (and for no code) "cs".
QString normalizeEditorLanguage(QStringView code = {});

// The default texts of new screens, layouts and events in one language. One
// constant record per language; get it through forLanguage.
struct EditorSeedStrings {
    QString language;
    QString startButton;
    QString galleryButton;
    QString layoutPickerLabel;
    QString promptPickerLabel;
    QString continueButton;
    QString recordingHint;
    QString technicalPauseLabel;
    QString technicalPauseText;
    QString printButton;
    QString payButton;
    QString qrButton;
    QString emailButton;
    QString retakeButton;
    QString regenerateAiButton;
    QString doneButton;
    QString newText;
    QString textLabel;
    QString imageLabel;
    QString videoLabel;
    QString layoutWord;
    QString copyWord;
    QString newEventName;
    QString untitledEventName;

    // The record of normalizeEditorLanguage(code).
    static const EditorSeedStrings& forLanguage(QStringView code = {});

    // The 19 texts from startButton to videoLabel, in field order: the texts a
    // translator maps between languages.
    QStringList screenTexts() const;

    // "Layout 3".
    QString layoutName(std::int64_t n) const;
    // "name (copy)"; a blank name becomes the layout word.
    QString layoutCopyName(const QString& name) const;
};

} // namespace mivo::design
