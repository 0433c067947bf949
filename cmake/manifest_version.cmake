# Gives a staged plugin.json the major version of the Rack it is built for,
# keeping the rest (Rack v1 loads only "1.x.y", Rack 2 only "2.x.y"):
#   cmake -DMANIFEST=<plugin.json> -DMAJOR=<1|2> -P manifest_version.cmake
file(READ "${MANIFEST}" text)
string(REGEX REPLACE "(\"version\"[ \t\r\n]*:[ \t\r\n]*\")[0-9]+\\." "\\1${MAJOR}." text "${text}")
file(WRITE "${MANIFEST}" "${text}")
