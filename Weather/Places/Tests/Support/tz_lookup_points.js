// Reads points, one "latitude longitude" per line, from standard input and writes the zone of each,
// one per line, as @photostructure/tz-lookup finds it from its zone polygons.
// Usage: node tz_lookup_points.js <path of the @photostructure/tz-lookup package>
"use strict";
const lookup = require(process.argv[2]);
const lines = require("fs").readFileSync(0, "utf8").split("\n").filter((line) => line.length > 0);
const zones = lines.map((line) => {
  const [latitude, longitude] = line.split(" ").map(Number);
  return lookup(latitude, longitude);
});
process.stdout.write(zones.join("\n") + "\n");
