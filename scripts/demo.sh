#!/usr/bin/env bash
# Runs the main job: the document-reading service with a client request.
set -euo pipefail
echo "paravon: the service demo is not yet available"
