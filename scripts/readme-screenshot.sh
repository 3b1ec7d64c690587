#!/usr/bin/env bash
# Makes docs/card-window.png, the screenshot at the top of README.md: the card
# window of a card of example values, as the pixel front end paints it (the
# window shows the same pixels, scaled). Takes another build folder as its
# argument (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
vnr="${1:-build}/bin/vnr"
if [ ! -x "$vnr" ]; then
  echo "readme-screenshot: $vnr is not built; run cmake --build ${1:-build} first" >&2
  exit 1
fi
device=$(mktemp -d)
trap 'rm -rf "$device"' EXIT

# The card, entered as a person would through the editors.
"$vnr" --device "$device" --headless >/dev/null <<'SCRIPT'
tap IDC_CARD_NAME
type Work
tap IDOK
tap IDC_NAME
tap IDC_FIRST
type Ada
tap IDC_LAST
type Lovelace
done
tap IDC_POSITION
tap IDC_FIELD_VALUE
type Analyst
done
tap IDC_COMPANY
tap IDC_FIELD_VALUE
type Analytical Engines Ltd
done
tap IDC_DEPARTMENT
tap IDC_FIELD_VALUE
type Research
done
tap IDC_TELEPHONE
type +44 20 7946 0018
tap IDC_PHONE_EXT
type 12
done
tap IDC_EMAIL
tap IDC_FIELD_VALUE
type ada@engines.example
done
tap IDC_WEBSITE
tap IDC_FIELD_VALUE
type engines.example
done
tap IDC_SLOGANS
tap IDC_FIELD_VALUE
type Numbers, woven.
done
SCRIPT

# A fresh start on that card, as the window opens on it.
mkdir -p docs
echo "screenshot docs/card-window.png" | "$vnr" --device "$device" --headless
echo "readme-screenshot: wrote docs/card-window.png"
