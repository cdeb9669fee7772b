#include "app/support/pending_completion.h"

// The notifier is declared beside the template that uses it; its meta-object is built here.
