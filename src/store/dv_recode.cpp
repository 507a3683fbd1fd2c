// The encoding of a container's texts, and rewriting them in another.

#include "dv.h"
#include "dv_detail.h"
#include "format.h"

#include <array>
#include <string>
#include <vector>

namespace pv {

// A directory without a codec holds its texts as UTF-8; recode keeps to this by setting a null
// codec for that target.
std::string TDV::namesEncoding() const {
    return directory_.codec() ? directory_.codec()->codePage() : std::string("UTF-8");
}

std::vector<MixedField> TDV::undecodableFields() const {
    std::vector<MixedField> out;
    for (int i = 0; i < directory_.count(); ++i) {
        for (int f = 0; f < kTextFieldCount; ++f) {
            const auto field = static_cast<TextField>(f);
            if (directory_.items(i).textUndecodable(field)) out.push_back({i, field});
        }
    }
    return out;
}

// Works in two phases: every text and the password are encoded into local copies, then those
// copies are stored. All refusals belong to the first phase, and the second has no early return.
// An empty directory still gets its password re-encoded and its codec switched.
Status TDV::recode(const std::string& codePage) {
    PV_RETURN_IF_ERROR(writable());
    const std::string canonical = canonicalCodePage(codePage);
    std::shared_ptr<const TextCodec> target =
        canonical.empty() ? nullptr : TextCodec::make(canonical);
    if (!target) return Status::error(Code::refused, Reason::unknownCodePage, codePage);
    // A character the target lacks gives two linked errors: the outer one names the entry and
    // field, its cause names the character, the text and the code page.
    auto encodeIn = [&](const std::string& text, const std::string& name, TextField field,
                        std::string* out) -> Status {
        std::string bad;
        if (!target->encode(text, out, &bad)) {
            return Status::error(Code::refused, Reason::recodeNotRepresentable, name,
                                 textFieldName(field))
                .because(Status::error(Code::refused, Reason::notRepresentable, bad, text,
                                       target->codePage()));
        }
        // The limit applies to encoded bytes, not characters, and too long a text is refused
        // rather than cut. An "é" that takes one byte in windows-1252 takes two in UTF-8, so a
        // text that fitted before may not fit now.
        if (out->size() > format::record::kTextSize) {
            return Status::error(Code::refused, Reason::textTooLong, name, textFieldName(field));
        }
        return {};
    };

    // Every text is planned first, so a refusal leaves everything as it was.
    using Texts = std::array<std::string, kTextFieldCount>;
    std::vector<Texts> planned(static_cast<std::size_t>(directory_.count()));
    for (int i = 0; i < directory_.count(); ++i) {
        const TDVDirectoryItem& e = directory_.items(i);
        const std::string name = e.getName();
        for (int f = 0; f < kTextFieldCount; ++f) {
            const auto field = static_cast<TextField>(f);
            // A text that cannot be decoded has no known characters to encode, so one such field
            // stops the whole recoding.
            if (e.textUndecodable(field)) {
                return Status::error(Code::refused, Reason::undecodableText, name,
                                     textFieldName(field));
            }
            PV_RETURN_IF_ERROR(
                encodeIn(e.getText(field), name, field, &planned[static_cast<std::size_t>(i)][f]));
        }
    }
    const std::string stored = header_.getPassword();
    const std::string password = directory_.codec() ? directory_.codec()->decode(stored) : stored;
    std::string newPassword;
    std::string bad;
    // The password is the one text the user cannot see to change it here:
    // the reasons say to change it first.
    if (!target->encode(password, &newPassword, &bad)) {
        return Status::error(Code::refused, Reason::recodeNotRepresentable, {}, "password")
            .because(Status::error(Code::refused, Reason::notRepresentable, bad, {},
                                   target->codePage()));
    }
    // A password whose bytes do not change skips this test and is not written again, so only new
    // bytes can be refused here.
    if (newPassword != stored && !TDVHeader::passwordStorable(newPassword)) {
        if (newPassword.size() > format::header::kPasswordSize) {
            return Status::error(Code::refused, Reason::recodePasswordTooLong, target->codePage(),
                                 std::to_string(newPassword.size()));
        }
        return Status::error(Code::refused, Reason::recodePasswordNotStorable, target->codePage());
    }

    const bool toUtf8 = target->codePage() == "UTF-8";
    for (int i = 0; i < directory_.count(); ++i) {
        TDVDirectoryItem& e = directory_.mutableItem(i);
        for (int f = 0; f < kTextFieldCount; ++f) {
            const auto field = static_cast<TextField>(f);
            const std::string& bytes = planned[static_cast<std::size_t>(i)][f];
            // Bytes that stay the same are not touched, whatever follows them in the field.
            if (bytes != e.storedText(field)) e.setStoredText(field, bytes);
        }
    }
    if (newPassword != stored) header_.setPassword(newPassword);
    // The codec changes only after all bytes are replaced. During the loop above the stored bytes
    // and the codec disagree, which is why it compares and sets raw bytes and decodes nothing.
    directory_.setCodec(toUtf8 ? nullptr : target);
    encodingDetected_ = false;
    // Each field was decodable, or the planning loop would have returned, so no mixed fields
    // remain to list.
    mixed_.clear();
    changed_ = true;
    return {};
}

}  // namespace pv
