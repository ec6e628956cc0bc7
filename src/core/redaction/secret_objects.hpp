// Masks the values of Kubernetes Secret objects. kubectl prints every value
// of a Secret base64-encoded under keys that need not name a secret
// ("DATABASE_URL", "tls.crt"), where no assignment rule can tell; the kind
// of the object tells. Reads the forms kubectl and manifests are written in:
// YAML, indented JSON, and one-line JSON, also as a JSON string inside them
// (the copy of an applied object kubectl keeps in an annotation, the object
// a one-line log record holds in a member).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellarix::core::redaction {

// False only when the text holds no Secret object: no "kind" member whose
// value is "Secret". A literal search with a few bytes read around each
// find; the test in front of mask_secret_objects.
[[nodiscard]] bool may_hold_secret_object(std::string_view text);

// The text with every value of a Secret object's "data" and "stringData"
// maps masked as the assignment rule masks a value ("DATABASE_URL: [SEC]"),
// or nothing when it changes nothing. Keys, quotes, commas and line ends
// stay; every line of a value written over several lines (a block scalar) is
// masked. A placeholder value (is_placeholder: a template slot, a value
// masked already) stays, and so does every object of another kind (a
// ConfigMap). The object may stand among any other lines (a CI log); its
// kind may come after its data, as kubectl orders keys alphabetically. What
// each mask stands for is appended to `hidden` when given.
//
// Linear in the text; nesting deeper than a fixed limit is not followed.
// Not read: an object in a flow mapping spread over lines, data written as a
// one-line YAML flow mapping, lines carrying a prefix (a log's time stamp)
// in front of the object's indentation, and an object escaped twice (a JSON
// string inside an object that is itself a JSON string).
[[nodiscard]] std::optional<std::string> mask_secret_objects(std::string_view text,
                                                            std::vector<std::string>* hidden = nullptr);

}  // namespace quellarix::core::redaction
