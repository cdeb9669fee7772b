#pragma once

#include "devcloud/typed_value.h"

#include <optional>
#include <string>
#include <vector>

// The document database's security rules for the booth's collections, in one place. The hosted
// project states them as:
//
//   match /users/{uid}          { allow read, write: if request.auth.uid == uid; }
//   match /promptSettings/{uid} { allow read, write: if request.auth.uid == uid; }
//   match /{path=**}/{collection}/{id} {
//     allow read, write: if request.auth.uid == resource.data.ownerUid;
//     allow create:      if request.auth.uid == request.resource.data.ownerUid;
//   }
//
// Every collection is readable only by its owner, and rules are not filters: a query is
// refused unless every document it could return is one its caller may read, so a query must pin
// the owner itself. A call without any token is refused the way the rules refuse it (403), not
// as a bad token (401).
namespace devcloud {

// The account a document belongs to: its "ownerUid", or, in a collection keyed by account id,
// the document's own id. None: nobody may read or write it.
std::optional<std::string> documentOwner(const std::vector<std::string>& segments,
                                         const Json& fields);

// Whether a query of the collection may run for the caller: its filter (null for none) must
// pin "ownerUid" to the caller's uid, or, in a collection keyed by account id, the document
// name to the caller's own document. `ownDocument` is that document's full name (its
// reference value) below the query's parent.
bool queryMayRun(const std::string& collectionId, const Json* where, const std::string& callerUid,
                 const std::string& ownDocument);

} // namespace devcloud
