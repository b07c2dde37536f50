// Anchor of the audio library, so it builds before its first class lands.
namespace qen {
extern const int AudioLibraryAnchor = 0;
}  // namespace qen
