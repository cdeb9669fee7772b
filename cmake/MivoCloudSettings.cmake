# The booth's cloud build settings: the cloud endpoints, the public web site, the web API key and
# the error-reporting address. Their defaults name devcloud on its fixed loopback port, as
# scripts/run starts it; a build against a hosted back end sets them on the command line.
set(MIVO_DEVCLOUD_PORT 47860 CACHE STRING "Loopback port of devcloud that the default settings name")
set(MIVO_WEB_API_KEY "devcloud-local-web-api-key-000000000000" CACHE STRING "Web API key")
set(MIVO_CLOUD_PROJECT "mivobox-dev" CACHE STRING "Cloud project id")
set(MIVO_CLOUD_BUCKET "mivobox-dev.appspot.com" CACHE STRING "Object storage bucket")
set(MIVO_ERROR_REPORT_KEY "5e7c0a1d2b3f4a5c6d7e8f9012345678" CACHE STRING
    "Public key of the error-reporting DSN (32 lowercase hexadecimal digits)")

set(_mivo_local "http://127.0.0.1:${MIVO_DEVCLOUD_PORT}")
set(MIVO_CLOUD_BASE_URL "${_mivo_local}" CACHE STRING "Identity, token and storage root")
set(MIVO_CLOUD_FUNCTIONS_URL "${_mivo_local}/functions" CACHE STRING "HTTPS functions base")
set(MIVO_REALTIME_URL "${_mivo_local}/rtdb" CACHE STRING "Realtime database root")
set(MIVO_PUBLIC_SITE_URL "${_mivo_local}" CACHE STRING "The maker's public web site")
set(MIVO_ERROR_REPORT_DSN "http://${MIVO_ERROR_REPORT_KEY}@127.0.0.1:${MIVO_DEVCLOUD_PORT}/1"
    CACHE STRING "Error-reporting DSN")

# mivo_cloud_settings(<target> <PUBLIC|PRIVATE|INTERFACE>): the settings as compile definitions.
function(mivo_cloud_settings target scope)
  target_compile_definitions(${target} ${scope}
    MIVO_DEVCLOUD_PORT=${MIVO_DEVCLOUD_PORT}
    MIVO_WEB_API_KEY="${MIVO_WEB_API_KEY}"
    MIVO_CLOUD_PROJECT="${MIVO_CLOUD_PROJECT}"
    MIVO_CLOUD_BUCKET="${MIVO_CLOUD_BUCKET}"
    MIVO_ERROR_REPORT_KEY="${MIVO_ERROR_REPORT_KEY}"
    MIVO_CLOUD_BASE_URL="${MIVO_CLOUD_BASE_URL}"
    MIVO_CLOUD_FUNCTIONS_URL="${MIVO_CLOUD_FUNCTIONS_URL}"
    MIVO_REALTIME_URL="${MIVO_REALTIME_URL}"
    MIVO_PUBLIC_SITE_URL="${MIVO_PUBLIC_SITE_URL}"
    MIVO_ERROR_REPORT_DSN="${MIVO_ERROR_REPORT_DSN}")
endfunction()
