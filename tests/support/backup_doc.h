// A small backup document for tests: valid, with one record of each kind
// (category 1, reminder 10 in it, one done occurrence of it, one focus
// session), to be spoiled one member at a time.
#pragma once

#include <nlohmann/json.hpp>

namespace ivlora::testing {

inline nlohmann::json valid_doc() {
  return nlohmann::json::parse(R"({
    "app": "Ivlora", "schemaVersion": 3, "exportedAt": 1,
    "categories": [{"id": 1, "name": "Health", "icon": "heart", "gradientId": "rose",
                    "builtin": false, "sortOrder": 0}],
    "reminders": [{"id": 10, "title": "Drink", "description": "", "categoryId": 1,
                   "recurrenceType": "daily", "scheduledDate": null, "scheduledTimes": ["09:00"],
                   "recurrenceDays": [], "intervalMinutes": null, "windowStart": null,
                   "windowEnd": null, "gradientId": null, "enabled": true, "snoozeDuration": null,
                   "nextFireAt": 5, "lastFiredAt": null, "snoozedUntil": null, "icon": null,
                   "ringInQuiet": false, "createdAt": 100, "updatedAt": 100}],
    "history": [{"id": 5, "reminderId": 10, "title": "Drink", "scheduledAt": 1000,
                 "displayedAt": null, "actedAt": null, "snoozedUntil": null, "snoozeCount": 0,
                 "status": "done"}],
    "focusSessions": [{"id": 1, "kind": "focus", "startedAt": 0, "endedAt": 1500,
                       "plannedMinutes": 25, "completed": true}],
    "settings": {}
  })");
}

}  // namespace ivlora::testing
