// Standard output caught in a scratch file while a call runs.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

// A scratch file that standard output goes to between Start() and Stop();
// Take() answers what was written since the last Take().  Nothing else
// (a failure message of the test) is written while it is started.
class OutputTrap {
  public:
    OutputTrap() : file_(std::tmpfile()) {}
    OutputTrap(const OutputTrap&) = delete;
    OutputTrap& operator=(const OutputTrap&) = delete;
    ~OutputTrap() {
        Stop();
        if (file_ != nullptr)
            std::fclose(file_);
    }
    bool Start() {
        if (file_ == nullptr || saved_ >= 0)
            return false;
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        if (saved_ >= 0 && dup2(fileno(file_), STDOUT_FILENO) < 0) {
            close(saved_);
            saved_ = -1;
        }
        return saved_ >= 0;
    }
    void Stop() {
        if (saved_ < 0)
            return;
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
    }
    std::string Take() {
        std::fflush(stdout);
        std::string out;
        char buffer[256];
        // Standard output shares the file's offset: reading to the end
        // leaves it where the next write goes.
        if (lseek(fileno(file_), taken_, SEEK_SET) != taken_)
            return out;
        for (int n; (n = static_cast<int>(read(fileno(file_), buffer, sizeof buffer))) > 0;
             taken_ += n)
            out.append(buffer, static_cast<size_t>(n));
        return out;
    }

  private:
    std::FILE* file_;
    int saved_ = -1;
    off_t taken_ = 0;
};
