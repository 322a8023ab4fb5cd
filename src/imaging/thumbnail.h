// Making the thumbnail of one picture: the size rules and the thumbnail name rule.
#pragma once

#include <QString>

struct ThumbnailInputs {
    int Thumb_W = 0;
    int Thumb_H = 0;
    bool CB_max_W = true;
    bool CB_max_H = false;
    QString Ed_label;
    QString CB_type;
    QString Ed_Quality;
    QString Base_path;    // name base for the width-first rule
    QString Folder_path;  // name parts for the height-only rule
    QString Ed_change;
    QString Num_text;
};

// Loads the picture at `path`; when it exceeds the governing limit, writes its reduced copy
// beside it. A picture that cannot be loaded gives nothing and no error; resize and save
// errors pass to the caller.
void ResizeImage(const QString& path, const ThumbnailInputs& in);
