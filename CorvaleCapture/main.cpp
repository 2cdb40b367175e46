// The capture helper reads the clipboard for one request given on its command line. Until the
// request format exists, every invocation is an invalid request.
int main() {
    constexpr int invalidRequestStatus = 2;
    return invalidRequestStatus;
}
